// The effect as WebAssembly (scripts/build-web) against the native renderer: the same input through the same setting
// gives the same samples, bit for bit, lined up the same way. Inputs: the renderer's demo through the defaults and
// every factory preset, a stereo WAV at 44.1 kHz and a mono FLAC at 96 kHz made here.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';

import { loadEffectModule, renderLinedUp } from '../../web/effect.mjs';
import { bassLine, readWav, writeWav24 } from '../site/wav.mjs';

const render = process.env.TAVONE_RENDER;
const wasmFile = process.env.TAVONE_WEB_EFFECT;
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tavone-web-'));
test.after(() => fs.rmSync(folder, { recursive: true, force: true }));

const effects = loadEffectModule(fs.readFileSync(wasmFile));
const presets = effects.factoryPresets();
const atRest = new Array(12).fill(0);

// The native renderer's output for `input` (a file, or the demo when null) with `preset` (or the defaults), and the
// input as it read it, both as 32-bit float.
function nativeRender(input, preset, name) {
    const output = path.join(folder, `${name}-native.wav`);
    const decoded = path.join(folder, `${name}-input.wav`);
    execFileSync(render, [...(input ? [input] : []), ...(preset ? ['--preset', preset.name] : []), '--float', '-o', output,
                          '--save-input', decoded], { stdio: 'pipe' });
    return { output: readWav(output), input: readWav(decoded) };
}

// Where two renders first differ and by how much at most, for the failure's message.
function difference(actual, expected) {
    let first = -1, largest = 0;
    for (let c = 0; c < expected.length; ++c)
        for (let i = 0; i < expected[c].length; ++i)
            if (!Object.is(actual[c][i], expected[c][i])) {
                if (first < 0) first = i;
                largest = Math.max(largest, Math.abs(actual[c][i] - expected[c][i]));
            }
    return { first, largest };
}

function expectSameAsNative(input, preset, name) {
    const native = nativeRender(input, preset, name);
    const web = renderLinedUp(effects, native.input.channels, native.input.rate, preset ? preset.values : atRest);
    assert.equal(web.length, native.output.channels.length, `${name}: channels`);
    assert.equal(web[0].length, native.output.channels[0].length, `${name}: length`);
    const { first, largest } = difference(web, native.output.channels);
    assert.equal(first, -1, `${name}: first differs at sample ${first}, by up to ${largest}`);
}

test('the demo through the defaults and every factory preset sounds as the native renderer renders it, bit for bit', () => {
    assert.equal(presets.length, 10);
    expectSameAsNative(null, null, 'demo-defaults');
    for (const preset of presets) expectSameAsNative(null, preset, `demo-${preset.name}`);
});

test('a stereo WAV at 44.1 kHz and a mono FLAC at 96 kHz sound as the native renderer renders them', () => {
    const stereo = path.join(folder, 'stereo-44k.wav');
    writeWav24(stereo, 44100, [bassLine(44100, 3, [41.2, 55, 73.4], 1), bassLine(44100, 3, [61.7, 49, 82.4], 2)]);

    // The renderer writes the FLAC fixture: the input of a render, saved as FLAC.
    const mono = path.join(folder, 'mono-96k.wav');
    writeWav24(mono, 96000, [bassLine(96000, 2, [36.7, 98, 58.3], 3)]);
    const flac = path.join(folder, 'mono-96k.flac');
    execFileSync(render, [mono, '-o', path.join(folder, 'scratch.wav'), '--save-input', flac], { stdio: 'pipe' });

    const roar = presets.find((p) => p.name === 'Hard Rock Roar');
    const slap = presets.find((p) => p.name === 'Slap Pop');
    for (const [file, name] of [[stereo, 'stereo-44k'], [flac, 'mono-96k']])
        for (const preset of [null, roar, slap]) expectSameAsNative(file, preset, `${name}-${preset ? preset.name : 'defaults'}`);
});

test('the module refuses what it cannot take and lists the presets as the renderer does', () => {
    assert.throws(() => effects.createEffect(4000, 128, 2), /cannot make an effect/);
    assert.throws(() => effects.createEffect(48000, 128, 3), /cannot make an effect/);
    // Indexes past what there is give nothing rather than memory beyond it.
    const mono = effects.createEffect(48000, 128, 1);
    assert.equal(effects.exports.tavone_channel(mono.handle, 1), 0);
    assert.equal(effects.exports.tavone_channel(mono.handle, -1), 0);
    mono.dispose();
    for (const index of [-1, presets.length])
        assert.equal(effects.exports.tavone_preset_name(index), 0);
    const listed = execFileSync(render, ['--list-presets'], { encoding: 'utf8' });
    for (const preset of presets) assert.match(listed, new RegExp(preset.name));
});
