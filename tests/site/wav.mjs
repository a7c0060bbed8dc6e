// The samples of a PCM WAV file of 16, 24 or 32 bits as floats (full scale 1), read here rather than by the
// browser under test.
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
            if (!format || (format.tag !== 1 && format.tag !== 0xfffe) || ![16, 24, 32].includes(format.bits))
                throw new Error(`${file}: only integer PCM of 16, 24 or 32 bits is read here`);
            const width = format.bits / 8;
            const frames = Math.floor(Math.min(size, bytes.length - body) / (width * format.channels));
            const channels = Array.from({ length: format.channels }, () => new Float32Array(frames));
            const scale = 2 ** (format.bits - 1);
            for (let i = 0; i < frames; ++i)
                for (let c = 0; c < format.channels; ++c)
                    channels[c][i] = bytes.readIntLE(body + (i * format.channels + c) * width, width) / scale;
            return { rate: format.rate, channels };
        }
        at = body + size + (size & 1);
    }
    throw new Error(`${file} holds no audio`);
}
