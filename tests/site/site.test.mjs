// The product page in a real browser: Debian's Chromium, headless, driven by playwright-core. The page is the
// one the build made (TAVONE_SITE); its sounds are checked against renders of the built renderer (TAVONE_RENDER);
// screenshots go to TAVONE_SITE_PICTURES.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { chromium } from 'playwright-core';

import { readWav } from './wav.mjs';

const site = process.env.TAVONE_SITE;
const render = process.env.TAVONE_RENDER;
const pictures = process.env.TAVONE_SITE_PICTURES;
const browserPath = process.env.TAVONE_CHROMIUM || '/usr/bin/chromium';
assert.ok(site && render && pictures, 'TAVONE_SITE, TAVONE_RENDER and TAVONE_SITE_PICTURES must be set');

// Everything asynchronous is awaited for the state the test needs, with this much time at most.
const deadline = 20000;
const pages = ['index.html', ...fs.readdirSync(path.join(site, 'docs')).filter(f => f.endsWith('.html')).map(f => `docs/${f}`)];
const axeSource = fs.readFileSync(new URL('./node_modules/axe-core/axe.min.js', import.meta.url), 'utf8');

const contentTypes = {
    '.html': 'text/html; charset=utf-8', '.css': 'text/css', '.js': 'text/javascript', '.png': 'image/png',
    '.flac': 'audio/flac', '.ttf': 'font/ttf', '.wav': 'audio/wav',
};

// A plain static server for the site's folder, as any web host would serve it.
function serve(folder) {
    const server = http.createServer((request, response) => {
        const file = path.join(folder, decodeURIComponent(new URL(request.url, 'http://x').pathname));
        if (!file.startsWith(folder) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
            response.writeHead(404).end();
            return;
        }
        response.writeHead(200, { 'Content-Type': contentTypes[path.extname(file)] ?? 'application/octet-stream' });
        fs.createReadStream(file).pipe(response);
    });
    return new Promise(resolve => server.listen(0, '127.0.0.1', () => resolve(server)));
}

let browser;
let server;
let base;
const diskBase = pathToFileURL(site + path.sep).href;

before(async () => {
    fs.mkdirSync(pictures, { recursive: true });
    server = await serve(site);
    base = `http://127.0.0.1:${server.address().port}/`;
    browser = await chromium.launch({
        executablePath: browserPath,
        // The flags keep the browser from reaching out (updates, sync, field trials) on a machine without a network.
        args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
            '--disable-component-update', '--disable-sync'],
    });
});

after(async () => {
    await browser?.close();
    server?.close();
});

// A page opened from `root`, with every console error, page error, failed request and request outside `root`
// written down.
async function open(root, page, { width = 1280 } = {}) {
    const tab = await browser.newPage({ viewport: { width, height: 900 } });
    const problems = [];
    tab.on('console', message => message.type() === 'error' && problems.push(`console: ${message.text()}`));
    tab.on('pageerror', error => problems.push(`page error: ${error.message}`));
    tab.on('requestfailed', request => problems.push(`failed: ${request.url()} (${request.failure()?.errorText})`));
    tab.on('request', request => !request.url().startsWith(root) && !request.url().startsWith('data:')
        && problems.push(`outside: ${request.url()}`));
    tab.on('response', response => response.status() >= 400 && problems.push(`${response.status()}: ${response.url()}`));
    await tab.goto(root + page, { waitUntil: 'load' });
    return { tab, problems };
}

// Every picture of the page loaded now (not when scrolled to) and decoded.
async function decodeEveryPicture(tab) {
    return tab.evaluate(async () => {
        const images = [...document.images];
        for (const image of images)
            image.loading = 'eager';
        await Promise.all(images.map(image => image.decode().catch(() => {})));
        return images.map(image => ({ src: image.currentSrc || image.src, width: image.naturalWidth, alt: image.alt }));
    });
}

// How far the page can be scrolled sideways, once its fonts are in.
async function sidewaysScroll(tab) {
    return tab.evaluate(async () => {
        await document.fonts.ready;
        return document.documentElement.scrollWidth - document.documentElement.clientWidth;
    });
}

async function poll(what, check) {
    const until = Date.now() + deadline;
    for (;;) {
        const value = await check();
        if (value)
            return value;
        if (Date.now() > until)
            assert.fail(`waited ${deadline / 1000} s for ${what}`);
        await new Promise(resolve => setTimeout(resolve, 50));
    }
}

describe('the product page and the docs pages', () => {
    // A page opened from `root` with every picture decoded and described, and nothing going wrong meanwhile.
    async function openWhole(root, page) {
        const { tab, problems } = await open(root, page);
        const images = await decodeEveryPicture(tab);
        await tab.waitForLoadState('networkidle');
        assert.deepEqual(problems, [], page);
        assert.ok(images.length > 0 || page !== 'index.html');
        for (const image of images) {
            assert.ok(image.width > 0, `${page}: ${image.src} does not decode`);
            assert.ok(image.alt.length > 0, `${page}: ${image.src} is not described`);
        }
        return tab;
    }

    test('load from disk with every picture, and no error or request outside their folder', async () => {
        for (const page of pages)
            await (await openWhole(diskBase, page)).close();
    });

    test('load from a web server with every picture described, fit 1280 pixels, and have no serious or critical accessibility violations', async () => {
        for (const page of pages) {
            const tab = await openWhole(base, page);
            assert.equal(await sidewaysScroll(tab), 0, `${page} at 1280 px scrolls sideways`);
            if (page === 'index.html')
                await tab.screenshot({ path: path.join(pictures, 'site-1280.png'), fullPage: true });

            await tab.addScriptTag({ content: axeSource });
            // Contrast the check could not measure (text over a gradient, a picture or an overlapping element)
            // counts as a failure too: every text's contrast is to be measured.
            const violations = await tab.evaluate(async () => {
                const results = await window.axe.run(document);
                return [...results.violations, ...results.incomplete.filter(r => r.id === 'color-contrast')]
                    .filter(v => v.impact === 'serious' || v.impact === 'critical')
                    .map(v => `${v.id} (${v.impact}): ${v.nodes.map(n => n.target.join(' ')).join(', ')}`);
            });
            assert.deepEqual(violations, [], page);
            await tab.close();
        }
    });

    test('fit 390 pixels wide, a phone, without scrolling sideways', async () => {
        for (const page of pages) {
            const { tab } = await open(base, page, { width: 390 });
            await decodeEveryPicture(tab);
            assert.equal(await sidewaysScroll(tab), 0, `${page} at 390 px scrolls sideways`);
            if (page === 'index.html')
                await tab.screenshot({ path: path.join(pictures, 'site-390.png'), fullPage: true });
            await tab.close();
        }
    });
});

// What the renderer makes of the demo for a setting (a preset's name, or none for the defaults) and the demo
// itself, as 24-bit WAV files.
function renderedWavs(preset, folder) {
    const output = path.join(folder, `${preset || 'defaults'}.wav`);
    const input = path.join(folder, 'dry.wav');
    execFileSync(render, [...(preset ? ['--preset', preset] : []), '-o', output, '--save-input', input], { stdio: 'ignore' });
    return { processed: readWav(output), dry: readWav(input) };
}

describe('the sounds', () => {
    let settings;
    let folder;
    before(async () => {
        folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tavone-site-'));
        const { tab } = await open(base, 'index.html');
        settings = await tab.evaluate(() => [...document.querySelectorAll('input[name="setting"]')]
            .map(input => ({ url: input.dataset.url, preset: input.dataset.preset, label: input.parentElement.textContent.trim() })));
        await tab.close();
    });
    after(() => fs.rmSync(folder, { recursive: true, force: true }));

    // The decoded samples of `url`, at the file's own rate (no resampling), as the browser decodes them.
    async function decodeInBrowser(tab, url, rate) {
        const channels = await tab.evaluate(async ([address, sampleRate]) => {
            const bytes = await (await fetch(address)).arrayBuffer();
            const buffer = await new OfflineAudioContext(1, 1, sampleRate).decodeAudioData(bytes);
            const toBase64 = samples => {
                const raw = new Uint8Array(samples.buffer);
                let text = '';
                for (let i = 0; i < raw.length; i += 0x8000)
                    text += String.fromCharCode(...raw.subarray(i, i + 0x8000));
                return btoa(text);
            };
            return Array.from({ length: buffer.numberOfChannels }, (_, c) => toBase64(buffer.getChannelData(c)));
        }, [url, rate]);
        return channels.map(text => new Float32Array(new Uint8Array(Buffer.from(text, 'base64')).buffer));
    }

    function assertSameSamples(decoded, expected, what) {
        assert.equal(decoded.length, expected.channels.length, `${what}: channels`);
        const oneMillisecond = expected.rate / 1000;
        for (let c = 0; c < decoded.length; ++c) {
            assert.ok(Math.abs(decoded[c].length - expected.channels[c].length) <= oneMillisecond,
                `${what}: ${decoded[c].length} samples decoded, ${expected.channels[c].length} rendered`);
            let worst = 0;
            for (let i = 0; i < Math.min(decoded[c].length, expected.channels[c].length); ++i)
                worst = Math.max(worst, Math.abs(decoded[c][i] - expected.channels[c][i]));
            // Both are 24-bit: the same samples, to the last bit of the format.
            assert.ok(worst <= 2 ** -23, `${what}: samples differ by up to ${worst}`);
        }
    }

    test('each file is smaller than WAV, decodes to the render\'s length, and holds the renderer\'s samples', async () => {
        assert.equal(settings.length, 11, 'the defaults and ten factory presets');
        const { tab, problems } = await open(base, 'index.html');
        let dryChecked = false;
        for (const setting of settings) {
            const wavs = renderedWavs(setting.preset, folder);
            const flac = fs.statSync(path.join(site, setting.url)).size;
            assert.ok(flac < fs.statSync(path.join(folder, `${setting.preset || 'defaults'}.wav`)).size, `${setting.url} is no smaller than WAV`);
            assertSameSamples(await decodeInBrowser(tab, setting.url, wavs.processed.rate), wavs.processed, setting.url);
            if (!dryChecked) {
                assertSameSamples(await decodeInBrowser(tab, 'audio/dry.flac', wavs.dry.rate), wavs.dry, 'audio/dry.flac');
                dryChecked = true;
            }
        }
        assert.deepEqual(problems, []);
        await tab.close();
    });

    // The player's engine on an offline context: processed, then dry from 1 s, then processed again from 2 s,
    // then another setting from 2.5 s. Every output sample must be the sample of the line heard at that same
    // position: the switch changes what plays and never moves the position.
    test('the A/B switch and a change of setting change what plays and keep the position, to the sample', async () => {
        const { tab, problems } = await open(base, 'index.html');
        const result = await tab.evaluate(async ([first, second]) => {
            const probe = new OfflineAudioContext(1, 1, 48000);
            const decode = async url => probe.decodeAudioData(await (await fetch(url)).arrayBuffer());
            const [dry, one, two] = await Promise.all([decode('audio/dry.flac'), decode(first), decode(second)]);
            const rate = dry.sampleRate;
            const context = new OfflineAudioContext(dry.numberOfChannels, 3 * rate, rate);
            const engine = new window.TavonePlayer.BufferEngine(context);
            await engine.load('dry', 'audio/dry.flac');
            await engine.load('processed', first);
            await engine.play(0);
            engine.listen('dry', 1);
            engine.listen('processed', 2);
            await engine.load('processed', second, 2.5);
            const output = await context.startRendering();

            const fade = Math.ceil(0.005 * rate);
            const spans = [[0, rate, one], [rate + fade, 2 * rate, dry], [2 * rate + fade, 2.5 * rate, one], [2.5 * rate, 3 * rate, two]];
            const worst = spans.map(([from, to, line]) => {
                let error = 0;
                for (let c = 0; c < output.numberOfChannels; ++c) {
                    const heard = output.getChannelData(c);
                    const expected = line.getChannelData(c);
                    for (let i = from; i < to; ++i)
                        error = Math.max(error, Math.abs(heard[i] - expected[i]));
                }
                return error;
            });
            // The line heard is told from the others: the dry line differs from the processed one where it was heard.
            let apart = 0;
            for (let i = rate; i < 2 * rate; ++i)
                apart = Math.max(apart, Math.abs(dry.getChannelData(0)[i] - one.getChannelData(0)[i]));
            return { worst, apart };
        }, [settings[1].url, settings[2].url]);
        assert.deepEqual(result.worst, [0, 0, 0, 0]);
        assert.ok(result.apart > 0.01, `the dry and processed lines hardly differ (${result.apart})`);
        assert.deepEqual(problems, []);
        await tab.close();
    });

    // The page's own player, driven as a listener does, from a web server (Web Audio) and from disk (audio elements).
    for (const [where, root] of [['from a web server', () => base], ['from disk', () => diskBase]]) {
        test(`the player plays and switches ${where} without moving the position, from the keyboard`, async () => {
            const { tab, problems } = await open(root(), 'index.html');
            await tab.focus('.play');
            await tab.keyboard.press('Enter');
            const position = () => tab.evaluate(() => window.TavonePlayer.players[0].engine.position());
            await poll('the player to play past 0.5 s', async () => (await position()) > 0.5);

            // From disk, the two audio elements are first brought together (the state the switch needs).
            const aligned = () => tab.evaluate(() => {
                const engine = window.TavonePlayer.players[0].engine;
                return !engine.elements || Math.abs(engine.lag()) < 0.01;
            });
            await poll('the two lines to play together', aligned);

            const before = await position();
            await tab.focus('input[name="side"][value="processed"]');
            await tab.keyboard.press('ArrowLeft');
            const playing = await poll('the dry line to be heard', () => tab.evaluate(() => {
                const engine = window.TavonePlayer.players[0].engine;
                if (engine.side !== 'dry')
                    return null;
                if (engine.gains)
                    return engine.gains.dry.gain.value === 1 && engine.gains.processed.gain.value === 0 && { both: engine.playing };
                const { dry, processed } = engine.elements;
                return !dry.muted && processed.muted && { both: !dry.paused && !processed.paused };
            }));
            const afterSwitch = await position();
            assert.ok(playing.both, 'both lines play on');
            assert.ok(afterSwitch >= before && afterSwitch - before < 5, `the position went from ${before} to ${afterSwitch}`);
            await poll('the processed line to follow the dry one', aligned);

            await tab.click('label.setting:has(input[value="slap-pop"])');
            await poll('the position to move on after a change of setting', async () => (await position()) > afterSwitch);
            assert.equal(await tab.getAttribute('.processed-file', 'href'), 'audio/slap-pop.flac');

            await tab.focus('.play');
            await tab.keyboard.press('Space');
            await poll('the player to pause', () => tab.evaluate(() => !window.TavonePlayer.players[0].engine.playing));
            assert.equal(await tab.getAttribute('.play', 'aria-label'), 'Play');
            assert.deepEqual(problems, []);
            await tab.close();
        });
    }
});
