#!/usr/bin/env node
// Builds the product page from the product itself: the demo bass line rendered through the defaults and every
// factory preset by the renderer (24-bit FLAC, what the plug-in really outputs, lined up with the dry line sample
// for sample), pictures of the editor drawn by the snapshot tool, the control plots and pages of docs/, and the
// numbers the renderer reports (presets, latency). The page needs nothing outside its folder: it works opened
// from disk and from any static web server.
//
//   node tools/site/build-site.mjs --render TAVONE_RENDER --snapshot TAVONE_SNAPSHOT --effect EFFECT.wasm
//                                  --fonts FOLDER --out FOLDER [--dist FOLDER]
//
// The effect's WebAssembly module (scripts/build-web) runs the page's "Try it on your own bass" section.
//
// With --dist, the packages scripts/package made there (the .deb and the .tar.gz) are carried by the page for
// download, with their sizes and SHA-256 sums; from a git checkout, so is an archive of the source.
//
// The folder is built beside its destination and swapped in whole: a failed run leaves the previous page as it was.

import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { localTargets, markdownToHtml } from './markdown.mjs';
import { docsPage, productPage } from './pages.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');

// The pages of docs/ the site carries, in the order its menus list them.
const docsPages = ['controls', 'renderer', 'standalone', 'presets', 'editor', 'building', 'benchmark', 'tests', 'layout'];
// The pictures of the editor the page shows: the front with the meters lit by a loud note, and the back.
const editorViews = { front: 'front-meters-lit', back: 'back' };
const editorSizes = ['650x487', '1000x750'];

class SiteError extends Error {}

function parseArguments(argv) {
    const wanted = ['--render', '--snapshot', '--effect', '--fonts', '--out'];
    const optional = ['--dist'];
    const options = {};
    for (let i = 0; i < argv.length; i += 2) {
        if (![...wanted, ...optional].includes(argv[i]) || i + 1 >= argv.length || argv[i + 1] === '')
            throw new SiteError(`usage: build-site.mjs ${wanted.map(w => `${w} PATH`).join(' ')} [--dist PATH] (not '${argv[i]}')`);
        options[argv[i].slice(2)] = path.resolve(argv[i + 1]);
    }
    for (const w of wanted)
        if (!(w.slice(2) in options))
            throw new SiteError(`build-site.mjs needs ${w} PATH`);
    return options;
}

function run(program, args) {
    try {
        return execFileSync(program, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
    } catch (error) {
        const said = (error.stderr || error.message).trim().split('\n').pop();
        throw new SiteError(`${path.basename(program)} ${args.join(' ')}: ${said}`);
    }
}

// The factory presets as `tavone-render --list-presets` gives them: the name in a column of 20, then what it is for.
function factoryPresets(render) {
    return run(render, ['--list-presets']).split('\n').filter(line => line.trim()).map(line => {
        const name = line.slice(0, 20).trim();
        return { name, description: line.slice(20).trim(), slug: name.toLowerCase().replace(/[^a-z0-9]+/g, '-') };
    });
}

// The twelve parameters in the hosts' order as `tavone-render --list` gives them: ID, name, range, step and default,
// and for a switch or a choice what each position means ("(0 = off, 1 = on)").
function parameters(render) {
    return run(render, ['--list']).split('\n').slice(1).filter(line => line.trim()).map((line, index) => {
        const match = /^(\S+)\s+(.+?)\s+(-?[\d.]+)\s+(-?[\d.]+)\s+([\d.]+)\s+(-?[\d.]+)(?:\s+\((0 = .*)\))?\s*$/.exec(line);
        if (!match)
            throw new SiteError(`tavone-render --list said '${line}', which this page cannot read`);
        const [, id, name, min, max, step, value, positions] = match;
        const choices = positions ? positions.split(/, (?=\d+ = )/).map(part => part.replace(/^\d+ = /, '')) : null;
        const type = !choices ? 'float' : choices.join() === 'off,on' ? 'boolean' : 'choice';
        return { index, id, name, type, min: Number(min), max: Number(max), step: Number(step), default: Number(value), ...(choices ? { choices } : {}) };
    });
}

// A module of web/ as a script's part: without its imports (the parts stand in one scope) and exports; the WAM
// SDK's names come from the SDK's own part.
function webPart(name) {
    return fs.readFileSync(path.join(root, 'web', name), 'utf8')
        .replace(/^import (\{[^}]*\}) from '@webaudiomodules\/sdk';$/gm, 'const $1 = webAudioModulesSdk;')
        .replace(/^import .* from '\.\/.*';\n/gm, '')
        .replace(/^export /gm, '');
}

// The WAM SDK, as web/package-lock.json pins it.
const wamSdkFolder = path.join(root, 'web', 'node_modules', '@webaudiomodules', 'sdk');

// The SDK's bundle, which it ships ready in its dist/ folder.
function wamSdkBundle() {
    const file = path.join(wamSdkFolder, 'dist', 'index.js');
    if (!fs.existsSync(file))
        throw new SiteError(`${wamSdkFolder} is missing; run scripts/setup`);
    return fs.readFileSync(file, 'utf8');
}

// The SDK's bundle as an expression: its exports are what a function returns.
function wamSdk() {
    const { version, license } = JSON.parse(fs.readFileSync(path.join(wamSdkFolder, 'package.json'), 'utf8'));
    const source = wamSdkBundle().replace(/^\/\/# sourceMappingURL=.*$/m, '');
    const exported = /^export \{([^}]*)\};$/m.exec(source);
    if (!exported)
        throw new SiteError(`${wamSdkFolder}/dist/index.js does not end with the exports this page expects`);
    const names = exported[1].split(',').map(item => item.trim()).filter(Boolean)
        .map(item => { const [local, , as] = item.split(/\s+/); return `${as ?? local}: ${local}`; });
    return `// @webaudiomodules/sdk ${version} (${license} licence; its ring buffer under the MPL 2.0, in wam/RingBuffer_LICENSE.txt)
const webAudioModulesSdk = (() => {
${source.replace(exported[0], `return { ${names.join(', ')} };`)}
})();`;
}

// The product's name and maker, as CMakeLists.txt gives them to the plug-ins.
function cmakeSetting(name) {
    const match = new RegExp(`set\\(${name} "([^"]+)"\\)`).exec(fs.readFileSync(path.join(root, 'CMakeLists.txt'), 'utf8'));
    if (!match)
        throw new SiteError(`no ${name} in CMakeLists.txt`);
    return match[1];
}

// The Web Audio Module's descriptor: what a web host lists and checks before it loads the module.
function wamDescriptor(version) {
    const name = cmakeSetting('TAVONE_PRODUCT_NAME');
    const vendor = cmakeSetting('TAVONE_VENDOR');
    return {
        identifier: `com.${vendor.toLowerCase()}.${name.toLowerCase().replace(/[^a-z0-9]+/g, '-')}`,
        name, vendor, version,
        description: 'A bass-guitar pedal: input and output gain, four tone controls, a parallel saturation with two voicings, a one-knob compressor and a look-ahead limiter.',
        keywords: ['bass', 'preamp', 'saturation', 'compressor', 'limiter'],
        thumbnail: '', website: '',
        apiVersion: wamApiVersion(),
        // Audio in and out, and the parameters' automation in: no notes, no messages.
        isInstrument: false, hasAudioInput: true, hasAudioOutput: true, hasAutomationInput: true, hasAutomationOutput: false,
        hasMidiInput: false, hasMidiOutput: false, hasMpeInput: false, hasMpeOutput: false, hasOscInput: false,
        hasOscOutput: false, hasSysexInput: false, hasSysexOutput: false,
    };
}

// The effect on the web, as one script's body: the WAM SDK, the effect's loader, the plug-in's parameters and state,
// the module's class (TavoneBassWam), and the module's bytes (as base 64, since a page opened from disk may not read
// a file beside it).
function webBody(effect, parameterList, descriptor) {
    const loader = webPart('effect.mjs');
    const pluginState = webPart('plugin-state.mjs');
    return `${wamSdk()}
${loader}
${pluginState}
${webPart('wam.mjs')}
// The loader's and the parameters' text, for the scripts the page starts: the module's worklet, the download's worker.
const effectLoaderSource = ${JSON.stringify(loader)};
const pluginStateSource = ${JSON.stringify(pluginState)};
const effectWasm = '${fs.readFileSync(effect).toString('base64')}';
const tavoneParameters = ${JSON.stringify(parameterList)};
const TavoneBassWam = createTavoneBassWam({
    wasm: Uint8Array.from(atob(effectWasm), (c) => c.charCodeAt(0)),
    parameters: tavoneParameters,
    descriptor: ${JSON.stringify(descriptor)},
    workletLibrary: effectLoaderSource + '\\n' + pluginStateSource,
});
`;
}

// The script that carries the effect to the "Try it" section (a classic script, which a page opened from disk may
// run): the Web Audio Module and its host's set-up for the player, the loader and the worker's script for the
// download, which the page starts from a blob address, as it may from disk too.
function tryItEngine(body) {
    return `// Made by tools/site/build-site.mjs from web/, tools/site/engine/ and the module scripts/build-web makes.
(() => {
${body}
self.TavoneEffect = {
    TavoneBassWam,
    initializeWamHost: webAudioModulesSdk.initializeWamHost,
    parameters: tavoneParameters,
    parameterValue,
    loadEffectModuleAsync,
    renderLinedUp,
    wasm: effectWasm,
    effectSource: effectLoaderSource,
    workerSource: ${JSON.stringify(fs.readFileSync(path.join(here, 'engine', 'tryit-worker.js'), 'utf8'))},
};
})();
`;
}

// The Web Audio Module as web hosts load it: an ES module whose default export is the module's class, beside its
// descriptor.
function writeWam(site, body, descriptor) {
    const folder = path.join(site, 'wam');
    fs.mkdirSync(folder, { recursive: true });
    fs.writeFileSync(path.join(folder, 'index.js'), `// ${descriptor.name} ${descriptor.version} as a Web Audio Module (WAM 2.0); made by tools/site/build-site.mjs.
${body}
export default TavoneBassWam;
`);
    fs.writeFileSync(path.join(folder, 'descriptor.json'), `${JSON.stringify(descriptor, null, 2)}\n`);
    fs.copyFileSync(path.join(wamSdkFolder, 'src', 'RingBuffer_LICENSE.txt'), path.join(folder, 'RingBuffer_LICENSE.txt'));
}

// The WAM API's version the SDK implements.
function wamApiVersion() {
    const match = /^var apiVersion_default = "([^"]+)";$/m.exec(wamSdkBundle());
    if (!match)
        throw new SiteError('the WAM SDK does not say which API version it implements');
    return match[1];
}

// The latency at common rates as `tavone-render --latency` gives it.
function latencies(render) {
    return run(render, ['--latency']).split('\n').filter(line => line.trim()).map(line => {
        const match = /^\s*(\d+) Hz\s+(\d+) samples\s+([\d.]+) ms$/.exec(line);
        if (!match)
            throw new SiteError(`tavone-render --latency said '${line}', which this page cannot read`);
        return { rate: Number(match[1]), samples: Number(match[2]), ms: match[3] };
    });
}

// The sample rate, channels, sample depth and length of a FLAC file, from its stream information.
function flacFormat(file) {
    const b = fs.readFileSync(file).subarray(0, 26);
    if (b.toString('latin1', 0, 4) !== 'fLaC' || (b[4] & 0x7f) !== 0)
        throw new SiteError(`${file} does not start with a FLAC stream's information`);
    const rate = (b[18] << 12) | (b[19] << 4) | (b[20] >> 4);
    const frames = (b[21] & 0x0f) * 2 ** 32 + b.readUInt32BE(22);
    return { rate, channels: ((b[20] >> 1) & 7) + 1, bits: (((b[20] & 1) << 4) | (b[21] >> 4)) + 1, seconds: frames / rate };
}

// The project's version, as CMakeLists.txt's project() gives it.
function projectVersion() {
    const match = /project\s*\(\s*\S+[^)]*?VERSION\s+([\d.]+)/.exec(fs.readFileSync(path.join(root, 'CMakeLists.txt'), 'utf8'));
    if (!match)
        throw new SiteError('no VERSION in the project() of CMakeLists.txt');
    return match[1];
}

// The part of a docs page between its "product page" marks, which the product page shows as well.
function markedPart(source, name) {
    const match = /<!-- product page: from here -->([\s\S]*?)<!-- product page: to here -->/.exec(source);
    if (!match)
        throw new SiteError(`docs/${name}.md has no part marked for the product page`);
    return match[1];
}

// A link of a docs page as the site has it: other pages of docs/ as their HTML, the README as the product page.
function siteLink(href) {
    if (/^[a-z]+:/i.test(href) || href.startsWith('#'))
        return href;
    const [file, anchor] = href.split('#');
    const target = file === '../README.md' ? '../index.html' : file.replace(/\.md$/, '.html');
    return anchor === undefined ? target : `${target}#${anchor}`;
}

// A file the page offers for download: its name, size and SHA-256 sum.
function described(file) {
    const bytes = fs.readFileSync(file);
    return { name: path.basename(file), size: bytes.length, sha256: crypto.createHash('sha256').update(bytes).digest('hex') };
}

// A file copied into the site's download folder, described.
function offer(file, site) {
    copyInto(file, path.join(site, 'download', path.basename(file)));
    return described(file);
}

// What the page offers for download: the packages found in `dist` (the newest of each kind), and an archive of
// the source made from the checkout's current commit.
function downloads(dist, site, projectVersion) {
    const newest = pattern => {
        if (!dist || !fs.existsSync(dist))
            return null;
        const found = fs.readdirSync(dist).filter(name => pattern.test(name)).map(name => path.join(dist, name))
            .sort((a, b) => fs.statSync(b).mtimeMs - fs.statSync(a).mtimeMs);
        return found.length > 0 ? found[0] : null;
    };
    const deb = newest(/^wyv-tavone-bass_.+\.deb$/);
    const archive = newest(/^wyv-tavone-bass-.+\.tar\.gz$/);
    const version = deb ? /^wyv-tavone-bass_(.+)_[^_]+\.deb$/.exec(path.basename(deb))[1].replace(/-\d+$/, '') : projectVersion;

    let source = null;
    if (fs.existsSync(path.join(root, '.git'))) {
        const name = `wyv-tavone-bass-${projectVersion}-source.tar.gz`;
        const file = path.join(site, 'download', name);
        fs.mkdirSync(path.dirname(file), { recursive: true });
        const folder = `wyv-tavone-bass-${projectVersion}`;
        run('git', ['-C', root, 'archive', '--format=tar.gz', `--prefix=${folder}/`, '-o', file, 'HEAD']);
        source = { ...described(file), folder };
    }
    return { version, deb: deb && offer(deb, site), archive: archive && offer(archive, site), source };
}

// The width and height of a PNG picture of docs/, from its header; nothing for another file.
function pictureSize(target) {
    const file = path.join(root, 'docs', target);
    if (!target.endsWith('.png') || !fs.existsSync(file))
        return null;
    const header = fs.readFileSync(file).subarray(0, 24);
    return { width: header.readUInt32BE(16), height: header.readUInt32BE(20) };
}

function copyInto(source, destination) {
    fs.mkdirSync(path.dirname(destination), { recursive: true });
    fs.copyFileSync(source, destination);
}

function build(options, site) {
    const audio = path.join(site, 'audio');
    fs.mkdirSync(audio, { recursive: true });

    const presets = factoryPresets(options.render);
    const settings = [
        { name: 'Defaults', description: 'Every knob at its starting point: only the pedal’s fixed preamp voicing and its limiter.', slug: 'defaults' },
        ...presets,
    ];
    // The dry line is the demo as the renderer feeds it in, saved beside the defaults' render.
    run(options.render, ['--save-input', path.join(audio, 'dry.flac'), '-o', path.join(audio, 'defaults.flac')]);
    for (const preset of presets)
        run(options.render, ['--preset', preset.name, '-o', path.join(audio, `${preset.slug}.flac`)]);
    // Opened from disk, a page may play its files but not read their samples; a script beside each file hands the
    // player the same bytes, so that it plays from disk exactly as from a server.
    for (const name of fs.readdirSync(audio).filter(name => name.endsWith('.flac')))
        fs.writeFileSync(path.join(audio, name.replace(/\.flac$/, '.js')),
            `(window.TavoneAudio ??= {})['audio/${name}'] = '${fs.readFileSync(path.join(audio, name)).toString('base64')}';\n`);

    const pictures = fs.mkdtempSync(path.join(path.dirname(site), '.snapshots-'));
    try {
        run(options.snapshot, [pictures]);
        for (const [view, name] of Object.entries(editorViews))
            for (const size of editorSizes)
                copyInto(path.join(pictures, `editor-${name}-${size}.png`), path.join(site, 'images', `editor-${view}-${size}.png`));
    } finally {
        fs.rmSync(pictures, { recursive: true, force: true });
    }
    copyInto(path.join(root, 'Resources', 'wyv_logo_rojo.png'), path.join(site, 'images', 'logo.png'));
    for (const weight of ['Bold', 'Regular'])
        copyInto(path.join(options.fonts, `OpenSans${weight}.ttf`), path.join(site, 'fonts', `OpenSans-${weight}.ttf`));
    for (const asset of fs.readdirSync(path.join(here, 'assets')))
        copyInto(path.join(here, 'assets', asset), path.join(site, asset));
    const parameterList = parameters(options.render);
    const descriptor = wamDescriptor(projectVersion());
    const body = webBody(options.effect, parameterList, descriptor);
    fs.writeFileSync(path.join(site, 'tryit-engine.js'), tryItEngine(body));
    writeWam(site, body, descriptor);

    const docs = path.join(root, 'docs');
    fs.cpSync(path.join(docs, 'controls'), path.join(site, 'docs', 'controls'), { recursive: true });
    const sources = Object.fromEntries(docsPages.map(name => [name, fs.readFileSync(path.join(docs, `${name}.md`), 'utf8')]));
    const titles = Object.fromEntries(docsPages.map(name => [name, /^# (.*)$/m.exec(sources[name])?.[1] ?? name]));
    const menu = docsPages.map(name => ({ href: `${name}.html`, title: titles[name] }));
    for (const name of docsPages) {
        const body = markdownToHtml(sources[name], { link: siteLink, pictureSize });
        fs.writeFileSync(path.join(site, 'docs', `${name}.html`), docsPage({ title: titles[name], body, menu, current: `${name}.html` }));
    }

    const fromDocs = href => siteLink(href).replace(/^(?![a-z]+:|#|\.\.\/)/i, 'docs/').replace(/^\.\.\//, '');
    const controls = markdownToHtml(sources.controls, { link: fromDocs, headingOffset: 1, pictureSize });
    const cpu = markdownToHtml(markedPart(sources.benchmark, 'benchmark'), { link: fromDocs, headingOffset: 2 });
    const version = projectVersion();
    fs.writeFileSync(path.join(site, 'index.html'), productPage({
        version,
        settings,
        format: flacFormat(path.join(audio, 'dry.flac')),
        parameters: parameterList,
        latency: latencies(options.render),
        controls,
        cpu,
        menu: menu.map(item => ({ ...item, href: `docs/${item.href}` })),
        downloads: downloads(options.dist, site, version),
    }));

    checkLocalTargets(site);
}

// Every page's links, pictures, scripts and styles must name files the site holds.
function checkLocalTargets(site) {
    const pages = [path.join(site, 'index.html'), ...docsPages.map(name => path.join(site, 'docs', `${name}.html`))];
    for (const page of pages) {
        const html = fs.readFileSync(page, 'utf8');
        for (const [, target] of html.matchAll(/(?:href|src|srcset|data-url)="([^"#]+)[^"]*"/g)) {
            if (/^[a-z]+:/i.test(target))
                throw new SiteError(`${path.relative(site, page)} points outside the site: ${target}`);
            for (const candidate of target.split(',').map(part => decodeURIComponent(part.trim().split(' ')[0])))
                if (!fs.existsSync(path.resolve(path.dirname(page), candidate)))
                    throw new SiteError(`${path.relative(site, page)} names ${candidate}, which the site does not hold`);
        }
    }
    for (const name of docsPages)
        for (const target of localTargets(fs.readFileSync(path.join(root, 'docs', `${name}.md`), 'utf8')))
            if (!fs.existsSync(path.resolve(root, 'docs', target)))
                throw new SiteError(`docs/${name}.md names ${target}, which does not exist`);
}

function main() {
    const options = parseArguments(process.argv.slice(2));
    const site = options.out;
    const fresh = `${site}.new`;
    const old = `${site}.old`;
    fs.rmSync(fresh, { recursive: true, force: true });
    fs.mkdirSync(fresh, { recursive: true });
    try {
        build(options, fresh);
    } catch (error) {
        fs.rmSync(fresh, { recursive: true, force: true });
        throw error;
    }
    fs.rmSync(old, { recursive: true, force: true });
    if (fs.existsSync(site))
        fs.renameSync(site, old);
    fs.renameSync(fresh, site);
    fs.rmSync(old, { recursive: true, force: true });
    console.log(`wrote the product page ${path.join(site, 'index.html')}`);
}

try {
    main();
} catch (error) {
    if (!(error instanceof SiteError))
        throw error;
    console.error(`build-site: ${error.message}`);
    process.exit(1);
}
