#!/usr/bin/env node
// The cost of the effect as WebAssembly in headless Chromium against the native chain on the same machine, in one
// sitting: everything active (the benchmark's own setting), stereo at 48 kHz, a bass-like signal.
//
//   node bench/web/effect-bench.mjs --wasm build/web/tavone-effect.wasm --native build/bench/TavoneBassBench
//
// Three figures, each the median of three runs:
// - native: the chain benchmark's "everything active" case, in nanoseconds per stereo sample;
// - WebAssembly called from the page's own thread in chunks of 128 samples, as an audio worklet calls it, copying
//   the samples in and out as the worklet does: nanoseconds per stereo sample, real-time factor, ratio to native;
// - inside an audio worklet: an offline audio context renders the signal through a worklet that runs the effect and
//   through one that copies its input, and the difference over the number of callbacks is one callback's mean
//   processing time, given as a share of the callback's time budget (128 samples at 48 kHz: 2.67 ms). A worklet has
//   no fine clock of its own, which is why the time is taken from outside.

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const { chromium } = createRequire(path.join(root, 'tests/site/package.json'))('playwright-core');

const sampleRate = 48000;
const quantum = 128;
const seconds = 20;
const repetitions = 3;
// The chain benchmark's "everything active", in the hosts' order of the controls.
const everythingActive = [0, 0, 4, 6, -3, 2.5, 0, 6, 5, 0, 5, 0];

function option(name) {
    const at = process.argv.indexOf(name);
    if (at < 0 || at + 1 >= process.argv.length) {
        console.error(`usage: effect-bench.mjs --wasm FILE --native TAVONE_BASS_BENCH (missing ${name})`);
        process.exit(2);
    }
    return path.resolve(process.argv[at + 1]);
}

const median = values => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function nativeNanosecondsPerSample(bench) {
    const runs = [];
    for (let r = 0; r < repetitions; ++r) {
        const report = JSON.parse(execFileSync(bench, ['--benchmark_filter=chain/everything_active', '--benchmark_format=json'], { encoding: 'utf8' }));
        runs.push(report.benchmarks[0].ns_per_sample * 1e9);
    }
    return median(runs);
}

// What the page runs, in the browser: the effect from the page's thread, then inside a worklet.
const pageScript = `
import { loadEffectModule } from '/effect.mjs';

const sampleRate = ${sampleRate}, quantum = ${quantum}, seconds = ${seconds};
const controls = ${JSON.stringify(everythingActive)};

// The chain benchmark's bass-like signal: 55 Hz and a little noise, the right channel at nine tenths.
export function bassLike(length) {
    const left = new Float32Array(length), right = new Float32Array(length);
    let random = 1;
    for (let i = 0; i < length; ++i) {
        random = (random * 1664525 + 1013904223) >>> 0;
        left[i] = 0.4 * Math.sin(2 * Math.PI * 55 * i / sampleRate) + 0.1 * (random / 2 ** 32 - 0.5);
        right[i] = 0.9 * left[i];
    }
    return [left, right];
}

export async function fromThePage(wasmUrl) {
    const effects = loadEffectModule(await (await fetch(wasmUrl)).arrayBuffer());
    const effect = effects.createEffect(sampleRate, quantum, 2);
    effect.setControls(controls);
    const [left, right] = bassLike(sampleRate * seconds);
    const run = (from, to) => {
        for (let start = from; start < to; start += quantum)
            effect.process([left.subarray(start, start + quantum), right.subarray(start, start + quantum)]);
    };
    run(0, sampleRate * 3);   // past the idle rules' two seconds
    const begin = performance.now();
    run(0, left.length);
    const elapsed = (performance.now() - begin) / 1000;
    return { nanosecondsPerSample: elapsed * 1e9 / left.length, realTimeFactor: seconds / elapsed };
}

async function offlineRender(module, processor) {
    const context = new OfflineAudioContext(2, sampleRate * seconds, sampleRate);
    await context.audioWorklet.addModule('/worklet.js');
    const [left, right] = bassLike(sampleRate * seconds);
    const buffer = context.createBuffer(2, left.length, sampleRate);
    buffer.copyToChannel(left, 0);
    buffer.copyToChannel(right, 1);
    const source = context.createBufferSource();
    source.buffer = buffer;
    const node = new AudioWorkletNode(context, processor, { numberOfInputs: 1, outputChannelCount: [2], processorOptions: { module, controls } });
    source.connect(node).connect(context.destination);
    source.start();
    const begin = performance.now();
    await context.startRendering();
    return performance.now() - begin;
}

export async function inTheWorklet(wasmUrl) {
    const module = await WebAssembly.compile(await (await fetch(wasmUrl)).arrayBuffer());
    const effect = await offlineRender(module, 'tavone-effect');
    const copy = await offlineRender(module, 'copy');
    const callbacks = sampleRate * seconds / quantum;
    const milliseconds = (effect - copy) / callbacks;
    return { callbackMilliseconds: milliseconds, shareOfBudget: milliseconds / (quantum / sampleRate * 1000) };
}
`;

// The worklet: the effect on its input, or a plain copy to tell the worklet's own cost from the effect's.
const workletScript = `
import { loadEffectModule } from '/effect.mjs';

class EffectProcessor extends AudioWorkletProcessor {
    constructor(options) {
        super();
        this.effect = loadEffectModule(options.processorOptions.module).createEffect(sampleRate, 128, 2);
        this.effect.setControls(options.processorOptions.controls);
    }
    process([input], [output]) {
        if (input.length === 2) {
            output[0].set(input[0]);
            output[1].set(input[1]);
            this.effect.process(output);
        }
        return true;
    }
}

class CopyProcessor extends AudioWorkletProcessor {
    process([input], [output]) {
        if (input.length === 2) {
            output[0].set(input[0]);
            output[1].set(input[1]);
        }
        return true;
    }
}

registerProcessor('tavone-effect', EffectProcessor);
registerProcessor('copy', CopyProcessor);
`;

function serve(wasm) {
    const files = {
        '/': ['text/html', '<!DOCTYPE html><title>effect benchmark</title>'],
        '/effect.mjs': ['text/javascript', fs.readFileSync(path.join(root, 'web/effect.mjs'))],
        '/page.mjs': ['text/javascript', pageScript],
        '/worklet.js': ['text/javascript', workletScript],
        '/tavone-effect.wasm': ['application/wasm', fs.readFileSync(wasm)],
    };
    const server = http.createServer((request, response) => {
        const file = files[request.url];
        response.writeHead(file ? 200 : 404, { 'Content-Type': file ? file[0] : 'text/plain' });
        response.end(file ? file[1] : 'not here');
    });
    return new Promise(resolve => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function main() {
    const wasm = option('--wasm');
    const native = nativeNanosecondsPerSample(option('--native'));
    const server = await serve(wasm);
    const browser = await chromium.launch({
        executablePath: process.env.TAVONE_CHROMIUM || '/usr/bin/chromium',
        args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update'],
    });
    try {
        const page = await browser.newPage();
        await page.goto(`http://127.0.0.1:${server.address().port}/`);
        const runs = [], worklets = [];
        for (let r = 0; r < repetitions; ++r) {
            runs.push(await page.evaluate(async () => (await import('/page.mjs')).fromThePage('/tavone-effect.wasm')));
            worklets.push(await page.evaluate(async () => (await import('/page.mjs')).inTheWorklet('/tavone-effect.wasm')));
        }
        const wasmNs = median(runs.map(r => r.nanosecondsPerSample));
        const callback = median(worklets.map(w => w.callbackMilliseconds));
        console.log(`native chain:            ${native.toFixed(1)} ns per stereo sample, ${(1e9 / native / sampleRate).toFixed(0)}x real time`);
        console.log(`WebAssembly in Chromium: ${wasmNs.toFixed(1)} ns per stereo sample, ${(1e9 / wasmNs / sampleRate).toFixed(0)}x real time, ${(wasmNs / native).toFixed(2)}x the native time`);
        console.log(`in an audio worklet:     ${(callback * 1000).toFixed(0)} µs per 128-sample callback, ${(100 * callback / (quantum / sampleRate * 1000)).toFixed(1)} % of its budget`);
    } finally {
        await browser.close();
        server.close();
    }
}

await main();
