// The product page in a real browser: Debian's Chromium, headless, driven by playwright-core. The page is the
// one the build made (TAVONE_SITE); its sounds are checked against renders of the built renderer (TAVONE_RENDER);
// screenshots go to TAVONE_SITE_PICTURES.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { chromium } from 'playwright-core';

import { bassLine, readWav, writeWav24 } from './wav.mjs';

const site = process.env.TAVONE_SITE;
const render = process.env.TAVONE_RENDER;
const pictures = process.env.TAVONE_SITE_PICTURES;
const packages = process.env.TAVONE_PACKAGES;
const browserPath = process.env.TAVONE_CHROMIUM || '/usr/bin/chromium';
assert.ok(site && render && pictures, 'TAVONE_SITE, TAVONE_RENDER and TAVONE_SITE_PICTURES must be set');

// Everything asynchronous is awaited for the state the test needs, with this much time at most.
const deadline = 20000;
const pages = ['index.html', ...fs.readdirSync(path.join(site, 'docs')).filter(f => f.endsWith('.html')).map(f => `docs/${f}`)];
const axeSource = fs.readFileSync(new URL('./node_modules/axe-core/axe.min.js', import.meta.url), 'utf8');

const contentTypes = {
    '.html': 'text/html; charset=utf-8', '.css': 'text/css', '.js': 'text/javascript', '.png': 'image/png',
    '.flac': 'audio/flac', '.ttf': 'font/ttf', '.wav': 'audio/wav', '.gz': 'application/gzip',
    '.deb': 'application/vnd.debian.binary-package',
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
    // The "Try it" section starts its worklet and worker from blob addresses: memory of the page's own.
    tab.on('request', request => !request.url().startsWith(root) && !/^(data|blob):/.test(request.url())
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

    // On a phone: no sideways scrolling; every command block keeps its lines whole (it scrolls by itself, its
    // words and options never broken); every picture that stands alone opens full size, with its size given so
    // that the page does not jump as it loads; and the player's transport stays in sight while the settings scroll.
    test('fit 390 pixels wide, a phone, without scrolling sideways, breaking a command or hiding the transport', async () => {
        for (const page of pages) {
            const { tab } = await open(base, page, { width: 390 });
            await decodeEveryPicture(tab);
            assert.equal(await sidewaysScroll(tab), 0, `${page} at 390 px scrolls sideways`);
            const blocks = await tab.evaluate(() => [...document.querySelectorAll('pre')].map(pre => ({
                lines: pre.textContent.split('\n').length,
                // The lines the code is laid out on (a line's end makes an empty box of its own on the same line).
                boxes: new Set([...(pre.querySelector('code')?.getClientRects() ?? [])].map(box => Math.round(box.top))).size,
                style: getComputedStyle(pre).whiteSpace,
            })));
            for (const block of blocks)
                assert.ok(block.style === 'pre' && block.boxes <= block.lines, `${page}: a command block wraps (${JSON.stringify(block)})`);
            const figures = await tab.evaluate(() => [...document.querySelectorAll('figure a.full-size')].map(link => {
                const image = link.querySelector('img');
                return { href: link.getAttribute('href'), src: image.getAttribute('src'), width: image.getAttribute('width'), height: image.getAttribute('height') };
            }));
            for (const figure of figures) {
                assert.equal(figure.href, figure.src, `${page}: a picture opens ${figure.href}`);
                assert.ok(Number(figure.width) > 0 && Number(figure.height) > 0, `${page}: ${figure.src} has no size`);
            }
            if (page === 'index.html' || page === 'docs/controls.html')
                assert.ok(figures.length >= 11, `${page}: ${figures.length} pictures open full size`);
            if (page === 'index.html') {
                await tab.screenshot({ path: path.join(pictures, 'site-390.png'), fullPage: true });
                await tab.locator('label.setting').last().scrollIntoViewIfNeeded();
                const transport = await tab.evaluate(() => {
                    const box = document.querySelector('.transport').getBoundingClientRect();
                    return { top: box.top, bottom: box.bottom, height: innerHeight };
                });
                assert.ok(transport.top >= 0 && transport.bottom <= transport.height,
                    `the transport is out of sight beside the last setting (${JSON.stringify(transport)})`);
                await tab.locator('#download').screenshot({ path: path.join(pictures, 'site-download-390.png') });
            }
            await tab.close();
        }
    });

    // The packages and the source, each as the page describes it: its size, its SHA-256 sum, and the same bytes as
    // the package that was made; the commands name the files.
    test('offer the packages and the source for download, each with its true size and sum', async () => {
        const { tab, problems } = await open(base, 'index.html');
        const offered = await tab.evaluate(() => [...document.querySelectorAll('#download .downloads li')].map(item => ({
            href: item.querySelector('a').getAttribute('href'),
            size: item.querySelector('.size').textContent,
            sum: item.querySelector('.sum code').textContent,
        })));
        const commands = await tab.evaluate(() => [...document.querySelectorAll('#download pre')].map(pre => pre.textContent).join('\n'));
        await tab.locator('#download').screenshot({ path: path.join(pictures, 'site-download-1280.png') });
        const names = offered.map(item => decodeURIComponent(item.href.replace(/^download\//, '')));
        assert.equal(names.filter(name => name.endsWith('.deb')).length, 1, names.join(', '));
        assert.equal(names.filter(name => /-source\.tar\.gz$/.test(name)).length, 1, names.join(', '));
        assert.equal(names.filter(name => name.endsWith('.tar.gz') && !name.endsWith('-source.tar.gz')).length, 1, names.join(', '));
        for (const [i, item] of offered.entries()) {
            const bytes = fs.readFileSync(path.join(site, 'download', names[i]));
            assert.equal(item.sum, crypto.createHash('sha256').update(bytes).digest('hex'), names[i]);
            assert.equal(item.size, `(${(bytes.length / 1e6).toLocaleString('en', { maximumFractionDigits: 1 })} MB)`, names[i]);
            if (!names[i].endsWith('-source.tar.gz')) {
                assert.ok(fs.readFileSync(path.join(packages, names[i])).equals(bytes), `${names[i]} is not the package made`);
                assert.ok(commands.includes(names[i]), `no command names ${names[i]}`);
            }
            const response = await tab.request.get(base + item.href);
            assert.equal(response.status(), 200, item.href);
            assert.equal((await response.body()).length, bytes.length, item.href);
        }
        assert.match(commands, /sudo apt install \.\/wyv-tavone-bass_\S+\.deb/);
        assert.match(commands, /sudo apt remove wyv-tavone-bass/);
        // The folder the source archive unpacks into is the one its command goes into.
        const source = names.find(name => name.endsWith('-source.tar.gz'));
        const folder = execFileSync('tar', ['-tzf', path.join(site, 'download', source)], { encoding: 'utf8' }).split('\n')[0].replace(/\/$/, '');
        assert.ok(commands.includes(`cd ${folder}\nscripts/run`), `the source unpacks into ${folder}`);
        assert.deepEqual(problems, []);
        await tab.close();
    });

    // Text a newcomer reads: no paragraph of a docs page runs on past what a reader takes in one go.
    test('keep every paragraph of the docs pages readable', async () => {
        for (const page of pages.filter(page => page.startsWith('docs/'))) {
            const { tab } = await open(base, page);
            const longest = await tab.evaluate(() => Math.max(0, ...[...document.querySelectorAll('main p')].map(p => p.textContent.length)));
            assert.ok(longest <= 1600, `${page} has a paragraph of ${longest} characters`);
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

    // The player's engine on an offline context, from a web server and from disk (where the bytes come from the
    // scripts beside the files): from 2 s before the end of the line, processed, then dry from 1 s, across the
    // loop at 2 s, processed again from 2.5 s, then another setting from 3 s, crossing over in 5 ms. Every output
    // sample must be the sample of the line heard at that same position: the switch, the change of setting and the
    // loop change what plays and never move the position.
    for (const [where, root] of [['from a web server', () => base], ['from disk', () => diskBase]]) {
        test(`the A/B switch, a change of setting and the loop keep the position to the sample, ${where}`, async () => {
            const { tab, problems } = await open(root(), 'index.html');
            const result = await tab.evaluate(async ([first, second]) => {
                const probe = new OfflineAudioContext(1, 1, 48000);
                const dry = await new window.TavonePlayer.BufferEngine(probe).decode('audio/dry.flac');
                const rate = dry.sampleRate;
                const length = dry.length;
                const context = new OfflineAudioContext(dry.numberOfChannels, 3.5 * rate, rate);
                const engine = new window.TavonePlayer.BufferEngine(context);
                const [heardDry, one, two] = await Promise.all(['audio/dry.flac', first, second].map(url => engine.decode(url)));
                await engine.load('dry', 'audio/dry.flac');
                await engine.load('processed', first);
                engine.seek(length / rate - 2);
                await engine.play(0);
                engine.listen('dry', 1);
                engine.listen('processed', 2.5);
                await engine.load('processed', second, 3);
                const output = await context.startRendering();

                const start = Math.round((length / rate - 2) * rate);
                const fade = Math.ceil(0.005 * rate);
                const at = (line, c, i) => line.getChannelData(c)[(start + i) % length];
                // A span and what each output sample should be there.
                const spans = [
                    [0, rate, (c, i) => at(one, c, i)],
                    [rate + fade, 2.5 * rate, (c, i) => at(heardDry, c, i)],
                    [2.5 * rate + fade, 3 * rate, (c, i) => at(one, c, i)],
                    [3 * rate, 3 * rate + fade, (c, i) => {
                        const g = (i - 3 * rate) / (0.005 * rate);
                        return (1 - g) * at(one, c, i) + g * at(two, c, i);
                    }],
                    [3 * rate + fade, 3.5 * rate, (c, i) => at(two, c, i)],
                ];
                const worst = spans.map(([from, to, expected]) => {
                    let error = 0;
                    for (let c = 0; c < output.numberOfChannels; ++c)
                        for (let i = from; i < to; ++i)
                            error = Math.max(error, Math.abs(output.getChannelData(c)[i] - expected(c, i)));
                    return error;
                });
                // The lines heard are told from each other: they differ where they were heard.
                let apart = 0;
                let settingsApart = 0;
                for (let i = rate; i < 2 * rate; ++i)
                    apart = Math.max(apart, Math.abs(at(heardDry, 0, i) - at(one, 0, i)));
                for (let i = 3 * rate; i < 3 * rate + fade; ++i)
                    settingsApart = Math.max(settingsApart, Math.abs(at(one, 0, i) - at(two, 0, i)));
                return { worst, apart, settingsApart };
            }, [settings[1].url, settings[2].url]);
            assert.deepEqual(result.worst.slice(0, 3), [0, 0, 0]);
            assert.ok(result.worst[3] < 1e-5, `the change of setting does not cross over (${result.worst[3]} off the crossfade)`);
            assert.equal(result.worst[4], 0);
            assert.ok(result.apart > 0.01, `the dry and processed lines hardly differ (${result.apart})`);
            assert.ok(result.settingsApart > 1e-3, `the two settings hardly differ where they cross over (${result.settingsApart})`);
            assert.deepEqual(problems, []);
            await tab.close();
        });
    }

    // The page's own player, driven as a listener does, from a web server and from disk: Enter on Play, the arrow
    // keys on the A/B switch, a click on a setting, and Space from wherever the focus is (a setting, the switch).
    for (const [where, root] of [['from a web server', () => base], ['from disk', () => diskBase]]) {
        test(`the player plays and switches ${where} without moving the position, from the keyboard`, async () => {
            const { tab, problems } = await open(root(), 'index.html');
            await tab.focus('.play');
            await tab.keyboard.press('Enter');
            const position = () => tab.evaluate(() => window.TavonePlayer.players[0].engine.position());
            const playing = () => tab.evaluate(() => window.TavonePlayer.players[0].engine?.playing === true);
            await poll('the player to play past 0.5 s', async () => (await position()) > 0.5);

            const before = await position();
            await tab.focus('input[name="side"][value="processed"]');
            await tab.keyboard.press('ArrowLeft');
            await poll('the dry line to be heard', () => tab.evaluate(() => {
                const engine = window.TavonePlayer.players[0].engine;
                return engine.side === 'dry' && engine.gains.dry.gain.value === 1 && engine.gains.processed.gain.value === 0 && engine.playing;
            }));
            const afterSwitch = await position();
            assert.ok(afterSwitch >= before && afterSwitch - before < 5, `the position went from ${before} to ${afterSwitch}`);

            await tab.click('label.setting:has(input[value="slap-pop"])');
            await poll('the position to move on after a change of setting', async () => (await position()) > afterSwitch);
            assert.equal(await tab.getAttribute('.processed-file', 'href'), 'audio/slap-pop.flac');

            // Space with the focus on the setting just clicked, then on the A/B switch.
            await tab.keyboard.press('Space');
            await poll('the player to pause', async () => !(await playing()));
            assert.equal(await tab.getAttribute('.play', 'aria-label'), 'Play');
            await tab.focus('input[name="side"][value="dry"]');
            await tab.keyboard.press('Space');
            await poll('the player to play again', playing);
            assert.equal(await tab.evaluate(() => window.TavonePlayer.players[0].engine.side), 'dry');
            await tab.keyboard.press('Space');
            await poll('the player to pause again', async () => !(await playing()));
            assert.deepEqual(problems, []);
            await tab.close();
        });
    }
});

describe('try it on your own bass', () => {
    let folder, stereo, steady;
    before(() => {
        folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tavone-try-'));
        stereo = path.join(folder, 'my bass.wav');
        writeWav24(stereo, 44100, [bassLine(44100, 4, [41.2, 55, 73.4], 7), bassLine(44100, 4, [61.7, 49, 82.4], 8)]);
        // A held note at one level, so that levels heard at different moments compare.
        steady = path.join(folder, 'held note.wav');
        const note = Float32Array.from({ length: 44100 * 20 }, (_, i) =>
            0.3 * Math.sin(2 * Math.PI * 55 * i / 44100) + 0.1 * Math.sin(2 * Math.PI * 165 * i / 44100));
        writeWav24(steady, 44100, [note, note]);
    });
    after(() => fs.rmSync(folder, { recursive: true, force: true }));

    // The page with `file` chosen through the file button, once the section says it can play.
    async function withFile(root, file, width = 1280) {
        const opened = await open(root, 'index.html', { width });
        await poll('the section to load the pedal', () => opened.tab.$('#try-it[data-ready="true"]'));
        await opened.tab.setInputFiles('#try-file', file);
        return opened;
    }

    const statusOf = tab => tab.$eval('#try-it .try-status', element => element.textContent);

    // The RMS level of what the section plays, over a tenth of a second, in dB.
    const heardLevel = tab => tab.evaluate(async () => {
        const { context, output } = document.querySelector('#try-it').listening;
        const analyser = new AnalyserNode(context, { fftSize: 4096 });
        output.connect(analyser);
        await new Promise(resolve => setTimeout(resolve, 100));
        const samples = new Float32Array(analyser.fftSize);
        analyser.getFloatTimeDomainData(samples);
        output.disconnect(analyser);
        return 10 * Math.log10(samples.reduce((sum, x) => sum + x * x, 0) / samples.length + 1e-12);
    });
    const playedSeconds = tab => tab.evaluate(() => Number(document.querySelector('#try-it .try-position').value));

    // The section's Download, saved, and the renderer's own render of `input` with `preset` (none: the defaults),
    // both as read back here.
    async function downloadAndRender(tab, input, preset) {
        const [download] = await Promise.all([tab.waitForEvent('download', { timeout: deadline }), tab.click('#try-it .try-download')]);
        const saved = path.join(folder, 'downloaded.wav'), native = path.join(folder, 'native.wav');
        await download.saveAs(saved);
        execFileSync(render, [input, ...(preset ? ['--preset', preset] : []), '-o', native]);
        return { name: download.suggestedFilename(), actual: readWav(saved), expected: readWav(native) };
    }

    test('from a web server, a chosen file plays through the pedal: A/B keeps the position, a knob changes what is heard', async () => {
            const { tab, problems } = await withFile(base, steady);
            await poll('the file to be read', async () => /Press Play/.test(await statusOf(tab)));
            assert.match(await statusOf(tab), /held note\.wav: 20\.0 s, stereo, 44\.1 kHz/);

            await tab.click('#try-it .try-play');
            await poll('the pedal\'s output meter to move', () => tab.evaluate(() =>
                Number(document.querySelector('#try-it .try-meter-out').value) > -50));
            const loud = await poll('the pedal to be heard', async () => { const level = await heardLevel(tab); return level > -40 && level; });

            // A: the dry line, from the position playing had reached, on.
            const before = await playedSeconds(tab);
            await tab.click('#try-it .ab label:first-of-type');
            const switched = await playedSeconds(tab);
            assert.ok(switched >= before, `the switch took the position back from ${before} s to ${switched} s`);
            await poll('the position to move on', async () => (await playedSeconds(tab)) > switched + 0.1);
            const dry = await poll('the dry line to be heard', async () => { const level = await heardLevel(tab); return level > -40 && level; });

            // Output all the way down: B falls by far, A stays.
            await tab.$eval('#try-OUT_GAIN', input => { input.value = -10; input.dispatchEvent(new Event('input')); });
            await tab.click('#try-it .ab label:last-of-type');
            const quiet = await poll('the output knob to be heard', async () => { const level = await heardLevel(tab); return level < loud - 6 && level; });
            assert.ok(quiet < dry - 6, `B at -10 plays at ${quiet} dB, A at ${dry} dB`);
            assert.deepEqual(problems, []);
            await tab.close();
        });

    // From disk the browser will not start the worklet's script: the page says how to serve it, and still renders.
    for (const [where, root] of [['a web server', () => base], ['disk', () => diskBase]])
        test(`from ${where}, Download renders the whole file through the setting, as the renderer does, at its own rate and length`, async () => {
        const { tab, problems } = await withFile(root(), stereo);
        await poll('the file to be read', async () => /Press Play|python3 -m http\.server/.test(await statusOf(tab)));
        if (where === 'disk')
            assert.equal(await tab.$eval('#try-it .transport', element => element.hidden), true);
        await tab.selectOption('#try-preset', { label: 'Slap Pop' });
        const { name, actual, expected } = await downloadAndRender(tab, stereo, 'Slap Pop');
        assert.equal(name, 'my bass (Slap Pop).wav');
        assert.equal(actual.rate, 44100);
        assert.equal(actual.channels.length, 2);
        for (let c = 0; c < 2; ++c) {
            assert.equal(actual.channels[c].length, expected.channels[c].length);
            const first = actual.channels[c].findIndex((x, i) => x !== expected.channels[c][i]);
            assert.equal(first, -1, `channel ${c} differs from the renderer's from sample ${first}`);
        }
        assert.match(await statusOf(tab), /Rendered my bass \(Slap Pop\)\.wav/);
        assert.deepEqual(problems, []);
        await tab.close();
    });

    test('the knobs turn as the pedal\'s: a drag up or down moves them by its length, the pointer follows, keys step them, a double click rests them', async () => {
        const { tab, problems } = await withFile(base, stereo);
        await poll('the file to be read', async () => /Press Play/.test(await statusOf(tab)));
        // The pointer's angle from twelve o'clock, in degrees, as the page turns the knob's face.
        const pointerAngle = id => tab.$eval(`#try-${id}`, input => {
            const [a, b] = getComputedStyle(input.closest('.knob-dial').querySelector('.knob-pointer')).transform
                .match(/-?[\d.e-]+/g).map(Number);
            return Math.round(Math.atan2(b, a) * 180 / Math.PI * 10) / 10;
        });
        const shown = id => tab.$eval(`#try-${id}`, input => [input.value, document.querySelector(`output[for="${input.id}"]`).textContent]);
        const drag = async (id, dy) => {
            const knob = await tab.$(`#try-${id}`);
            await knob.scrollIntoViewIfNeeded();
            const box = await knob.boundingBox();
            const x = box.x + box.width / 2, y = box.y + box.height / 2;
            await tab.mouse.move(x, y);
            await tab.mouse.down();
            await tab.mouse.move(x, y + dy, { steps: 5 });
            await tab.mouse.up();
        };
        const pedalValue = id => tab.evaluate(async parameter =>
            (await document.querySelector('#try-it').listening.pedal.getParameterValues(false, parameter))[parameter].value, id);

        // At rest: Drive (0 to 10) at its lowest, Input (-10 to 10) at twelve o'clock.
        assert.equal(await pointerAngle('SAT_DRIVE'), -144);
        assert.equal(await pointerAngle('IN_GAIN'), 0);
        // 250 pixels take a knob from end to end: 50 up is a fifth of Drive's range, 25 down an eighth of Input's.
        await drag('SAT_DRIVE', -50);
        assert.deepEqual(await shown('SAT_DRIVE'), ['2', '2.0']);
        assert.equal(await pointerAngle('SAT_DRIVE'), -86.4);
        await drag('IN_GAIN', 25);
        assert.deepEqual(await shown('IN_GAIN'), ['-2', '-2.0']);
        assert.equal(await pointerAngle('IN_GAIN'), -28.8);
        // The dragged knob has the focus: the keys step it by its step, and the pedal follows.
        await tab.keyboard.press('ArrowUp');
        assert.deepEqual(await shown('IN_GAIN'), ['-1.9', '-1.9']);
        await poll('the pedal to take the knob', async () => Math.abs(await pedalValue('IN_GAIN') + 1.9) < 1e-6);
        await tab.dblclick('#try-SAT_DRIVE');
        assert.deepEqual(await shown('SAT_DRIVE'), ['0', '0.0']);
        await poll('the pedal to take the rest', async () => (await pedalValue('SAT_DRIVE')) === 0);
        assert.deepEqual(problems, []);
        await tab.close();
    });

    // The second fixture of the effect's own test, in the browser: Chromium decodes the FLAC file at its own rate and
    // the page's download is the renderer's output, sample for sample.
    test('a mono FLAC file at 96 kHz downloads as the renderer renders it, at its rate and length', async () => {
        const wav = path.join(folder, 'mono 96k.wav'), flac = path.join(folder, 'mono 96k.flac');
        writeWav24(wav, 96000, [bassLine(96000, 2, [36.7, 98, 58.3], 3)]);
        execFileSync(render, [wav, '-o', path.join(folder, 'scratch.wav'), '--save-input', flac], { stdio: 'pipe' });
        const { tab, problems } = await withFile(base, flac);
        await poll('the file to be read', async () => /Press Play/.test(await statusOf(tab)));
        assert.match(await statusOf(tab), /mono 96k\.flac: 3\.0 s, mono, 96 kHz/);
        await tab.selectOption('#try-preset', { label: 'Moderno Fuzz Wall' });
        const { actual, expected } = await downloadAndRender(tab, flac, 'Moderno Fuzz Wall');
        assert.equal(actual.rate, 96000);
        assert.equal(actual.channels.length, 1);
        assert.deepEqual(actual.channels[0], expected.channels[0]);
        assert.deepEqual(problems, []);
        await tab.close();
    });

    test('a file of more than two channels goes through its first two, and the section says so', async () => {
        const [left, right] = readWav(stereo).channels;
        const four = path.join(folder, 'four channels.wav');
        writeWav24(four, 44100, [left, right, right.map(x => -x), left.map(x => 0.5 * x)]);
        const { tab, problems } = await withFile(base, four);
        await poll('the file to be read', async () => /Press Play/.test(await statusOf(tab)));
        assert.match(await statusOf(tab), /four channels\.wav: 5\.0 s, stereo, 44\.1 kHz; it has 4 channels, of which the pedal takes the first two\./);
        // The renderer's render of the first two channels: the stereo file they were made from.
        const { actual, expected } = await downloadAndRender(tab, stereo, null);
        assert.equal(actual.channels.length, 2);
        for (let c = 0; c < 2; ++c)
            assert.deepEqual(actual.channels[c], expected.channels[c], `channel ${c}`);
        assert.deepEqual(problems, []);
        await tab.close();
    });

    test('with a file in, the section fits 390 and 1280 pixels and has no serious or critical accessibility violation', async () => {
        for (const width of [390, 1280]) {
            const { tab, problems } = await withFile(base, stereo, width);
            await poll('the file to be read', async () => /Press Play/.test(await statusOf(tab)));
            assert.equal(await sidewaysScroll(tab), 0, `the section at ${width} px scrolls sideways`);
            await (await tab.$('#try-it')).screenshot({ path: path.join(pictures, `site-try-it-${width}.png`) });
            await tab.addScriptTag({ content: axeSource });
            const violations = await tab.evaluate(async () => {
                const results = await window.axe.run('#try-it');
                return [...results.violations, ...results.incomplete.filter(r => r.id === 'color-contrast')]
                    .filter(v => v.impact === 'serious' || v.impact === 'critical')
                    .map(v => `${v.id} (${v.impact}): ${v.nodes.map(n => n.target.join(' ')).join(', ')}`);
            });
            assert.deepEqual(violations, [], `at ${width} px`);
            assert.deepEqual(problems, []);
            await tab.close();
        }
    });

    // The page's own engine in Chromium, against the native renderer: the dry demo line (as the renderer reads the
    // page's FLAC file) through the defaults and every factory preset, every float sample the same.
    test('the page\'s engine renders the demo through the defaults and every factory preset as the renderer does, bit for bit', async () => {
        const { tab, problems } = await open(base, 'index.html');
        await poll('the section to load the pedal', () => tab.$('#try-it[data-ready="true"]'));
        const presets = await tab.evaluate(async () => {
            const effects = await TavoneEffect.loadEffectModuleAsync(Uint8Array.from(atob(TavoneEffect.wasm), c => c.charCodeAt(0)));
            return effects.factoryPresets();
        });
        assert.equal(presets.length, 10);
        for (const preset of [null, ...presets]) {
            const output = path.join(folder, 'native.wav'), input = path.join(folder, 'input.wav');
            execFileSync(render, [path.join(site, 'audio', 'dry.flac'), ...(preset ? ['--preset', preset.name] : []), '--float',
                                  '-o', output, '--save-input', input]);
            const dry = readWav(input), expected = readWav(output);
            const rendered = await tab.evaluate(async ([samples, rate, values]) => {
                const effects = await TavoneEffect.loadEffectModuleAsync(Uint8Array.from(atob(TavoneEffect.wasm), c => c.charCodeAt(0)));
                const input = new Float32Array(Uint8Array.from(atob(samples), c => c.charCodeAt(0)).buffer);
                const [out] = TavoneEffect.renderLinedUp(effects, [input], rate, values);
                let text = '';
                const raw = new Uint8Array(out.buffer);
                for (let i = 0; i < raw.length; i += 0x8000)
                    text += String.fromCharCode(...raw.subarray(i, i + 0x8000));
                return btoa(text);
            }, [Buffer.from(dry.channels[0].buffer).toString('base64'), dry.rate, preset ? preset.values : new Array(12).fill(0)]);
            const actual = new Float32Array(new Uint8Array(Buffer.from(rendered, 'base64')).buffer);
            assert.equal(actual.length, expected.channels[0].length, preset?.name ?? 'defaults');
            const first = actual.findIndex((x, i) => !Object.is(x, expected.channels[0][i]));
            assert.equal(first, -1, `${preset?.name ?? 'defaults'}: differs from the renderer's from sample ${first}`);
        }
        assert.deepEqual(problems, []);
        await tab.close();
    });

    test('a file the browser cannot decode, an empty file and one longer than the section takes each get their line', async () => {
        // A WAV file whose header says 31 minutes of stereo at 48 kHz: the section goes by the header, and never
        // decodes the file.
        const long = path.join(folder, 'long.wav');
        writeWav24(long, 48000, [new Float32Array(4800), new Float32Array(4800)]);
        const header = fs.readFileSync(long);
        header.writeUInt32LE(31 * 60 * 48000 * 6, 40);
        fs.writeFileSync(long, header);
        const broken = path.join(folder, 'not audio.mp3');
        fs.writeFileSync(broken, 'this is not a sound file at all, only text that pretends to be one'.repeat(20));
        const empty = path.join(folder, 'empty.wav');
        fs.writeFileSync(empty, '');
        const { tab, problems } = await withFile(base, broken);
        await poll('the undecodable file\'s line', async () => /cannot decode not audio\.mp3/.test(await statusOf(tab)));
        assert.equal(await tab.$eval('#try-it .try-player', element => element.hidden), true);
        await tab.setInputFiles('#try-file', empty);
        await poll('the empty file\'s line', async () => /empty\.wav is empty/.test(await statusOf(tab)));
        await tab.setInputFiles('#try-file', long);
        await poll('the long file\'s line', async () => /long\.wav plays 31 minutes; this page takes files of up to 30 minutes/.test(await statusOf(tab)));
        assert.deepEqual(problems, []);
        await tab.close();
    });
});

// The pedal as web hosts load it: the page's wam/index.js (an ES module whose default export is the module's class)
// and its descriptor, driven through the WAM API in Chromium, rendered offline so that every sample can be compared.
describe('the pedal as a Web Audio Module', () => {
    let folder, input;
    const setting = { preset: 'Moderno Growl', set: { IN_GAIN: 2.3, HIGH: -0.05, PCOMP_MIX: 7.25 } };
    before(() => {
        folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tavone-wam-'));
        input = path.join(folder, 'line.wav');
        writeWav24(input, 44100, [bassLine(44100, 3, [41.2, 55, 73.4], 3), bassLine(44100, 3, [61.7, 49, 82.4], 4)]);
    });
    after(() => fs.rmSync(folder, { recursive: true, force: true }));

    const base64 = bytes => Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength).toString('base64');
    const floats = text => new Float32Array(new Uint8Array(Buffer.from(text, 'base64')).buffer);

    // What the plug-in saves after `args`, and its output for `input` with them (32-bit float).
    function plugin(args) {
        const state = path.join(folder, 'plugin.state'), output = path.join(folder, 'plugin.wav');
        execFileSync(render, [input, ...args, '--float', '-o', output, '--save-state', state], { stdio: 'pipe' });
        return { state: fs.readFileSync(state), output: readWav(output) };
    }

    // In the page: the module imported as a host imports it, in an offline context of `seconds` at `rate`.
    const inPage = `
        window.wamTest = {
            async instance(rate, seconds, state) {
                const { default: TavoneBassWam } = await import('./wam/index.js');
                const context = new OfflineAudioContext({ numberOfChannels: 2, length: Math.round(rate * seconds), sampleRate: rate });
                const [hostGroupId] = await TavoneEffect.initializeWamHost(context);
                return { context, wam: await TavoneBassWam.createInstance(hostGroupId, context, state) };
            },
            bytes: (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0)),
            text(bytes) {
                const raw = new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
                let text = '';
                for (let i = 0; i < raw.length; i += 0x8000)
                    text += String.fromCharCode(...raw.subarray(i, i + 0x8000));
                return btoa(text);
            },
            async values(node) {
                const values = await node.getParameterValues(false);
                return Object.fromEntries(Object.values(values).map(({ id, value }) => [id, value]));
            },
        };`;

    test('a web host finds it by its descriptor and gets the plug-in\'s twelve parameters, ranges and defaults', async () => {
        const { tab, problems } = await open(base, 'index.html');
        await tab.addScriptTag({ content: inPage });
        const found = await tab.evaluate(async () => {
            const descriptor = await (await fetch('./wam/descriptor.json')).json();
            const { wam } = await wamTest.instance(48000, 1);
            return { descriptor, own: wam.descriptor, moduleId: wam.moduleId, info: await wam.audioNode.getParameterInfo(),
                     delay: await wam.audioNode.getCompensationDelay() };
        });
        assert.equal(found.descriptor.name, 'WYV Tavone Bass');
        assert.equal(found.descriptor.apiVersion, '2.0.0-alpha.6');
        assert.deepEqual({ ...found.own }, found.descriptor);
        assert.equal(found.moduleId, found.descriptor.identifier);
        assert.equal(found.descriptor.hasAudioInput && found.descriptor.hasAudioOutput && !found.descriptor.hasMidiInput, true);

        const listed = execFileSync(render, ['--list'], { encoding: 'utf8' }).split('\n').slice(1).filter(Boolean)
            .map(line => /^(\S+)\s+(.+?)\s+(-?[\d.]+)\s+(-?[\d.]+)\s+[\d.]+\s+(-?[\d.]+)/.exec(line));
        assert.deepEqual(Object.keys(found.info), listed.map(m => m[1]));
        for (const [, id, name, min, max, value] of listed) {
            const info = found.info[id];
            assert.deepEqual([info.label, info.minValue, info.maxValue, info.defaultValue], [name, Number(min), Number(max), Number(value)], id);
        }
        assert.equal(found.info.SAT_TYPE.type, 'choice');
        assert.deepEqual(found.info.SAT_TYPE.choices, ['Hard Rock (SansAmp)', 'Moderno (Darkglass)']);
        assert.deepEqual([found.info.SAT_SOLO.type, found.info.BYPASS.type, found.info.LOW.type], ['boolean', 'boolean', 'float']);
        // The delay a host compensates, in seconds: the plug-in's latency at that rate.
        assert.equal(Math.round(found.delay * 48000), 131);
        assert.deepEqual(problems, []);
        await tab.close();
    });

    test('its state is the plug-in\'s block, and a second instance made from it sounds as the first and as the plug-in, sample for sample', async () => {
        const expected = plugin(['--preset', setting.preset, ...Object.entries(setting.set).flatMap(([id, v]) => ['--set', `${id}=${v}`])]);
        const dry = readWav(input);
        const { tab, problems } = await open(base, 'index.html');
        await tab.addScriptTag({ content: inPage });
        const result = await tab.evaluate(async ([channels, presetName, changes]) => {
            const rate = 44100;
            const samples = channels.map((text) => new Float32Array(wamTest.bytes(text).buffer));
            const seconds = samples[0].length / rate + 1;
            // The first instance, set as a player sets it: a factory preset, then a few knobs.
            const first = await wamTest.instance(rate, seconds);
            const effects = await TavoneEffect.loadEffectModuleAsync(wamTest.bytes(TavoneEffect.wasm));
            const preset = effects.factoryPresets().find((p) => p.name === presetName);
            await first.wam.audioNode.setParameterValues(Object.fromEntries(TavoneEffect.parameters.map((p, i) =>
                [p.id, { id: p.id, value: changes[p.id] ?? preset.values[i], normalized: false }])));
            const state = await first.wam.audioNode.getState();
            // The second, made through the API from the first one's saved state.
            const second = await wamTest.instance(rate, seconds, state);
            const played = async ({ context, wam }) => {
                const buffer = new AudioBuffer({ numberOfChannels: 2, length: samples[0].length, sampleRate: rate });
                samples.forEach((s, c) => buffer.copyToChannel(s, c));
                const source = new AudioBufferSourceNode(context, { buffer });
                source.connect(wam.audioNode).connect(context.destination);
                source.start();
                const out = await context.startRendering();
                return [0, 1].map((c) => wamTest.text(out.getChannelData(c)));
            };
            return { state: wamTest.text(state), restored: wamTest.text(await second.wam.audioNode.getState()),
                     delay: await second.wam.audioNode.getCompensationDelay(), first: await played(first), second: await played(second) };
        }, [dry.channels.map(base64), setting.preset, setting.set]);

        assert.deepEqual(Buffer.from(result.state, 'base64'), expected.state, 'the state the first instance saves');
        assert.deepEqual(Buffer.from(result.restored, 'base64'), expected.state, 'the state the second instance holds');
        assert.deepEqual(result.second, result.first, 'the second instance sounds as the first');
        // Lined up with the input as the renderer lines it up, the module's output is the plug-in's.
        const latency = Math.round(result.delay * 44100);
        assert.equal(latency, 125);
        for (let c = 0; c < 2; ++c) {
            const heard = floats(result.second[c]).subarray(latency), rendered = expected.output.channels[c];
            assert.ok(heard.length >= rendered.length);
            const first = rendered.findIndex((x, i) => !Object.is(x, heard[i]));
            assert.equal(first, -1, `channel ${c} differs from the plug-in's from sample ${first}: ${heard[first]} against ${rendered[first]}`);
        }
        assert.deepEqual(problems, []);
        await tab.close();
    });

    test('a block that is no state of the plug-in\'s changes nothing, and a partial one is read as the plug-in reads it', async () => {
        const presetState = plugin(['--preset', 'Slap Pop']).state;
        // The damaged blocks hold another preset, so that any of them taken would change the state.
        const other = plugin(['--preset', 'Dub Low End']).state;
        const valid = other.subarray(8, other.length - 1).toString('latin1');
        const block = (text, { length = Buffer.byteLength(text, 'latin1'), magic = 'VC2!' } = {}) => {
            const bytes = Buffer.alloc(8 + Buffer.byteLength(text, 'latin1') + 1);
            bytes.write(magic, 0, 'latin1');
            bytes.writeInt32LE(length, 4);
            bytes.write(text, 8, 'latin1');
            return bytes;
        };
        const broken = {
            'nothing': Buffer.alloc(0),
            'the mark alone': Buffer.from('VC2!'),
            'noise': Buffer.from(Array.from({ length: 64 }, (_, i) => (i * 151 + 7) & 0xff)),
            'another mark': block(valid, { magic: 'VC3!' }),
            'a length of 0': block(valid, { length: 0 }),
            'a negative length': block(valid, { length: -1 }),
            'the text cut short': other.subarray(0, 300),
            'broken UTF-8': block(valid.replace('<PARAM id="LOW"', '<PARAM id="LOW" x="\xc3\x28"')),
            'a second processing instruction': block(valid.replace('<Parameters>', '<Parameters><?page x?>')),
            'another root': block(valid.replaceAll('Parameters', 'Settings')),
        };
        // A block with entries missing, without a value and between the steps, read from the defaults by the
        // plug-in and by the module (the renderer refuses a block with unreadable values: a tool's input, not a host's).
        const readableText = '<?xml version="1.0" encoding="UTF-8"?> <PARAMETERS><PARAM id="HIGH"/>'
            + '<PARAM id="IN_GAIN" value="4.26"/><PARAM id="SAT_TYPE" value="1"/><PARAM id="SAT_DRIVE" value="6.65"/></PARAMETERS>';
        // The same with unreadable values, read from a preset: those parameters keep the preset's values.
        const partialText = readableText.replace('<PARAMETERS>', '<PARAMETERS><PARAM id="LOW" value="nan"/><PARAM id="MID" value="3,5"/>');
        const partialFile = path.join(folder, 'partial.state');
        fs.writeFileSync(partialFile, block(readableText));
        const fromDefaults = path.join(folder, 'from-defaults.state');
        execFileSync(render, ['--state', partialFile, '--save-state', fromDefaults, '--response-csv', path.join(folder, 'r.csv')], { stdio: 'pipe' });

        const { tab, problems } = await open(base, 'index.html');
        await tab.addScriptTag({ content: inPage });
        const result = await tab.evaluate(async ([preset, brokenBlocks, partial, readable]) => {
            const { wam } = await wamTest.instance(48000, 1, wamTest.bytes(preset));
            const node = wam.audioNode;
            const before = wamTest.text(await node.getState());
            const kept = {};
            for (const [what, text] of Object.entries(brokenBlocks)) {
                await node.setState(wamTest.bytes(text));
                kept[what] = wamTest.text(await node.getState()) === before;
            }
            for (const [what, state] of [['text', 'VC2!'], ['an object', { parameterValues: {} }], ['null', null], ['undefined', undefined]]) {
                await node.setState(state);
                kept[what] = wamTest.text(await node.getState()) === before;
            }
            await node.setState(wamTest.bytes(partial));
            const fromPreset = await wamTest.values(node);
            const fresh = (await wamTest.instance(48000, 1, wamTest.bytes(readable))).wam.audioNode;
            return { kept, fromPreset, fromDefaults: await wamTest.values(fresh), presetValues: await wamTest.values(
                (await wamTest.instance(48000, 1, wamTest.bytes(preset))).wam.audioNode) };
        }, [base64(presetState), Object.fromEntries(Object.entries(broken).map(([k, v]) => [k, base64(v)])), base64(block(partialText)),
            base64(block(readableText))]);

        for (const [what, same] of Object.entries(result.kept))
            assert.equal(same, true, `${what} changed the state`);
        // The plug-in saves such a block back much as it came (its tag, its order, an entry without a value): its
        // values are what count.
        const pluginValues = Object.fromEntries([...fs.readFileSync(fromDefaults, 'latin1').matchAll(/<PARAM id="(\w+)"(?: value="([^"]*)")?\/>/g)]
            .map(([, id, value]) => [id, Math.fround(Number(value ?? 0))]));
        assert.deepEqual(Object.fromEntries(Object.entries(result.fromDefaults).map(([id, v]) => [id, Math.fround(v)])), pluginValues);
        // From a preset: what the block lacks or holds no number for stays as the preset set it.
        const step = (min, k) => Math.fround(min + Math.fround(Math.fround(0.1) * k));
        const changed = { ...result.presetValues, HIGH: 0, IN_GAIN: step(-10, 143), SAT_TYPE: 1, SAT_DRIVE: step(0, 67) };
        assert.deepEqual(result.fromPreset, changed);
        assert.deepEqual(problems, []);
        await tab.close();
    });
});
