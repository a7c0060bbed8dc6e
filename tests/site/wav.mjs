// The samples of a WAV file, integer PCM of 16, 24 or 32 bits or 32-bit float, as floats (full scale 1), read here
// rather than by the browser under test; and a 24-bit file written from floats and a bass-like line, for the tests'
// own inputs.
import fs from 'node:fs';

export function readWav(file) {
    const bytes = fs.readFileSync(file);
    if (bytes.toString('latin1', 0, 4) !== 'RIFF' || bytes.toString('latin1', 8, 12) !== 'WAVE')
        throw new Error(`${file} is not a WAV file`);
    let format = null;
    for (let at = 12; at + 8 <= bytes.length;) {
        const id = bytes.toString('latin1', at, at + 4);
        const size = bytes.readUInt32LE(at + 4);
        const body = at + 8;
        if (id === 'fmt ')
            format = { tag: bytes.readUInt16LE(body), channels: bytes.readUInt16LE(body + 2), rate: bytes.readUInt32LE(body + 4), bits: bytes.readUInt16LE(body + 14) };
        else if (id === 'data') {
            const isFloat = format?.tag === 3 && format.bits === 32;
            if (!format || (!isFloat && ((format.tag !== 1 && format.tag !== 0xfffe) || ![16, 24, 32].includes(format.bits))))
                throw new Error(`${file}: only integer PCM of 16, 24 or 32 bits and 32-bit float are read here`);
            const width = format.bits / 8;
            const frames = Math.floor(Math.min(size, bytes.length - body) / (width * format.channels));
            const channels = Array.from({ length: format.channels }, () => new Float32Array(frames));
            const scale = 2 ** (format.bits - 1);
            for (let i = 0; i < frames; ++i)
                for (let c = 0; c < format.channels; ++c) {
                    const at = body + (i * format.channels + c) * width;
                    channels[c][i] = isFloat ? bytes.readFloatLE(at) : bytes.readIntLE(at, width) / scale;
                }
            return { rate: format.rate, channels };
        }
        at = body + size + (size & 1);
    }
    throw new Error(`${file} holds no audio`);
}

export function writeWav24(file, rate, channels) {
    const frames = channels[0].length;
    const dataSize = frames * channels.length * 3;
    const bytes = Buffer.alloc(44 + dataSize);
    bytes.write('RIFF', 0, 'latin1');
    bytes.writeUInt32LE(36 + dataSize, 4);
    bytes.write('WAVEfmt ', 8, 'latin1');
    bytes.writeUInt32LE(16, 16);
    bytes.writeUInt16LE(1, 20);
    bytes.writeUInt16LE(channels.length, 22);
    bytes.writeUInt32LE(rate, 24);
    bytes.writeUInt32LE(rate * channels.length * 3, 28);
    bytes.writeUInt16LE(channels.length * 3, 32);
    bytes.writeUInt16LE(24, 34);
    bytes.write('data', 36, 'latin1');
    bytes.writeUInt32LE(dataSize, 40);
    for (let i = 0; i < frames; ++i)
        for (let c = 0; c < channels.length; ++c) {
            const value = Math.max(-8388608, Math.min(8388607, Math.round(channels[c][i] * 8388608)));
            bytes.writeIntLE(value, 44 + (i * channels.length + c) * 3, 3);
        }
    fs.writeFileSync(file, bytes);
}

// A bass-like line: plucked notes whose harmonics die away at their own rates, a little noise, then a second of
// silence, into which the tails ring out and the effect comes to rest.
export function bassLine(rate, seconds, notes, seed) {
    const samples = new Float32Array(Math.round((seconds + 1) * rate));
    let random = seed;
    const noteLength = Math.round(seconds * rate / notes.length);
    notes.forEach((frequency, n) => {
        for (let i = 0; i < noteLength; ++i) {
            const t = i / rate;
            let x = 0;
            for (let h = 1; h <= 6; ++h)
                x += Math.sin(2 * Math.PI * frequency * h * t) * Math.exp(-t * (2 + 3 * h)) / h;
            random = (random * 1664525 + 1013904223) >>> 0;
            samples[n * noteLength + i] = 0.45 * x + 0.002 * (random / 2 ** 32 - 0.5);
        }
    });
    return samples;
}
