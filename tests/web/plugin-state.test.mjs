// The plug-in's parameters and state block as the web's effect keeps them, against the plug-in itself (the native
// renderer's --save-state): the same values held, the same bytes saved. Reading blocks back needs a browser's XML
// parser and is tested in the page's test.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';

import { loadEffectModule } from '../../web/effect.mjs';
import { encodeState, parameterValue, stateNumber } from '../../web/plugin-state.mjs';

const render = process.env.TAVONE_RENDER;
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tavone-state-'));
test.after(() => fs.rmSync(folder, { recursive: true, force: true }));

// The twelve parameters' IDs, ranges, steps and defaults, as the renderer lists them.
const parameters = execFileSync(render, ['--list'], { encoding: 'utf8' }).split('\n').slice(1).filter(Boolean).map((line) => {
    const [id, min, max, step, value] = /^(\S+)\s+.+?\s+(-?[\d.]+)\s+(-?[\d.]+)\s+([\d.]+)\s+(-?[\d.]+)/.exec(line).slice(1);
    return { id, min: Number(min), max: Number(max), step: Number(step), default: Number(value) };
});

// What the plug-in saves after `args` (--preset, --set).
function pluginState(args) {
    const file = path.join(folder, 'state');
    execFileSync(render, [...args, '--save-state', file, '--response-csv', path.join(folder, 'response.csv')], { stdio: 'pipe' });
    return fs.readFileSync(file);
}

const webState = (values) => Buffer.from(encodeState(parameters, parameters.map((p, i) => parameterValue(p, values[i]))));

test('numbers are written as the framework writes a double into its text, by its own table', () => {
    const table = [
        [364, '364.0'], [1e7, '1.0e7'], [12345678901, '1.2345678901e10'], [1234567890123456.7, '1.234567890123457e15'],
        [12345678.901234567, '1.234567890123457e7'], [1234567.8901234567, '1.234567890123457e6'],
        [123456.78901234567, '123456.7890123457'], [12345.678901234567, '12345.67890123457'],
        [1234.5678901234567, '1234.567890123457'], [123.45678901234567, '123.4567890123457'],
        [12.345678901234567, '12.34567890123457'], [1.2345678901234567, '1.234567890123457'],
        [0.12345678901234567, '0.1234567890123457'], [0.012345678901234567, '0.01234567890123457'],
        [0.0012345678901234567, '0.001234567890123457'], [0.00012345678901234567, '0.0001234567890123457'],
        [0.000012345678901234567, '0.00001234567890123457'], [0.0000012345678901234567, '1.234567890123457e-6'],
        [0.00000012345678901234567, '1.234567890123457e-7'],
    ];
    for (const [x, text] of table) {
        assert.equal(stateNumber(x), text);
        assert.equal(stateNumber(-x), `-${text}`);
    }
    assert.equal(stateNumber(0), '0.0');
    assert.equal(stateNumber(-1), '-1.0');
});

test('the defaults and every factory preset are saved as the plug-in saves them, byte for byte', () => {
    const effects = loadEffectModule(fs.readFileSync(process.env.TAVONE_WEB_EFFECT));
    assert.deepEqual(webState(parameters.map((p) => p.default)), pluginState([]));
    for (const preset of effects.factoryPresets())
        assert.deepEqual(webState(preset.values), pluginState(['--preset', preset.name]), preset.name);
});

// Values between the steps and near the ends: the value held is the plug-in's single-precision step, not the number
// given (2.3 is held as 2.3000001907..., which the text shows).
test('values off the steps, at the ends and with several decimals are held and saved as the plug-in holds them', () => {
    const settings = [
        { IN_GAIN: 2.3, OUT_GAIN: -7.7, LOW: 0.1, PRESENCIA: -0.1, MID: 9.9, HIGH: -9.95 },
        { IN_GAIN: 2.349, OUT_GAIN: 10, LOW: -10, SAT_DRIVE: 0.04, SAT_MIX: 9.96, PCOMP_MIX: 5.55, SAT_TYPE: 1, SAT_SOLO: 1, BYPASS: 1 },
        { HIGH: 3.333, MID: -3.333, PRESENCIA: 6.65, LOW: 1e-3, SAT_DRIVE: 7.049, SAT_MIX: 0.05 },
    ];
    for (const setting of settings) {
        const values = parameters.map((p) => setting[p.id] ?? p.default);
        const expected = pluginState(Object.entries(setting).flatMap(([id, value]) => ['--set', `${id}=${value}`]));
        assert.equal(webState(values).toString('latin1'), expected.toString('latin1'), JSON.stringify(setting));
    }
    assert.equal(parameterValue(parameters.find((p) => p.id === 'IN_GAIN'), 2.3), Math.fround(-10 + Math.fround(Math.fround(0.1) * 123)));
});
