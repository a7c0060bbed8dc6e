// The plug-in's parameters and its saved state block, as the web's effect keeps them: a value set from outside
// becomes the single-precision number the plug-in itself would hold for it (the same steps, the same rounding), and
// the state is the very block the plug-in saves in a host's project, byte for byte, so that a state moves between
// the browser and a DAW either way.
//
// `parameters` are the twelve in the hosts' order, each { id, min, max, step, default }.

const f = Math.fround;

// A value the plug-in's parameter of `parameter`'s range takes when a host sets it in its own units: in single
// precision, as the plug-in computes it, put into 0..1, back, onto a step and once more through its own value.
export function parameterValue(parameter, value) {
    return heldValue(parameter, toProportion(parameter, f(value)));
}

// The same for a value read from a saved state, which the plug-in puts onto a step before it makes it 0..1.
function restoredValue(parameter, value) {
    return heldValue(parameter, toProportion(parameter, snap(parameter, f(value))));
}

function heldValue(parameter, proportion) {
    const value = fromProportion(parameter, proportion);
    return fromProportion(parameter, toProportion(parameter, snap(parameter, value)));
}

const limited = (x) => (x < 0 ? 0 : 1 < x ? 1 : x);

function toProportion({ min, max }, value) {
    return limited(f(f(value - min) / f(max - min)));
}

function fromProportion(parameter, proportion) {
    const { min, max } = parameter;
    return snap(parameter, f(min + f(f(max - min) * limited(proportion))));
}

function snap({ min, max, step }, value) {
    const v = step > 0 ? f(min + f(f(step) * Math.floor(f(f(f(value - min) / f(step)) + 0.5)))) : value;
    return v <= min || max <= min ? min : v >= max ? max : v;
}

// ---- Numbers written as the plug-in writes them into its state's text ----

// The exact decimal value of a finite double: |x| = digits / 10^scale.
function exactDecimal(x) {
    const view = new DataView(new ArrayBuffer(8));
    view.setFloat64(0, Math.abs(x));
    const bits = view.getBigUint64(0);
    const biased = Number(bits >> 52n);
    const fraction = bits & ((1n << 52n) - 1n);
    const mantissa = biased === 0 ? fraction : fraction | (1n << 52n);
    const power = biased === 0 ? -1074 : biased - 1075;
    return power >= 0 ? { digits: mantissa << BigInt(power), scale: 0 } : { digits: mantissa * 5n ** BigInt(-power), scale: -power };
}

// `digits / 10^drop` rounded to the nearest whole number, ties to even, as the C library's formatting rounds.
function roundedTiesToEven(digits, drop) {
    if (drop <= 0)
        return digits * 10n ** BigInt(-drop);
    const unit = 10n ** BigInt(drop);
    const quotient = digits / unit, remainder = digits % unit;
    const twice = remainder * 2n;
    return twice > unit || (twice === unit && quotient % 2n === 1n) ? quotient + 1n : quotient;
}

// printf's "%.*f".
function fixed(x, places) {
    const { digits, scale } = exactDecimal(x);
    const text = roundedTiesToEven(digits, scale - places).toString().padStart(places + 1, '0');
    return `${x < 0 || Object.is(x, -0) ? '-' : ''}${text.slice(0, text.length - places)}.${text.slice(text.length - places)}`;
}

// printf's "%.*e".
function scientific(x, places) {
    const sign = x < 0 || Object.is(x, -0) ? '-' : '';
    if (x === 0)
        return `${sign}0.${'0'.repeat(places)}e+00`;
    const { digits, scale } = exactDecimal(x);
    const length = digits.toString().length;
    let exponent = length - 1 - scale;
    let kept = roundedTiesToEven(digits, length - 1 - places).toString();
    if (kept.length > places + 1) {
        kept = kept.slice(0, places + 1);
        ++exponent;
    }
    const power = String(Math.abs(exponent)).padStart(2, '0');
    return `${sign}${kept[0]}.${kept.slice(1)}e${exponent < 0 ? '-' : '+'}${power}`;
}

// The framework's shortening of a formatted number: the zeros that end the fraction go (one stays after the point),
// as do an exponent's plus sign and leading zeros.
function shortened(input) {
    const end = input.length;
    let trimStart = end, trimEnd = end, exponentTrimStart = end, exponentTrimEnd = end;
    let current = '';
    for (let c = end - 1; c > 0; --c) {
        current = input[c];
        if (current === '0' && c + 1 === trimStart) {
            --trimStart;
        } else if (current === '.') {
            if (trimStart === c + 1 && trimStart !== end && input[trimStart] === '0')
                ++trimStart;
            break;
        } else if (current === 'e' || current === 'E') {
            let next = c + 1;
            if (next !== end) {
                if (input[next] === '-')
                    ++next;
                exponentTrimStart = next;
                if (next !== end && input[next] === '+')
                    ++next;
                exponentTrimEnd = next;
            }
            while (next !== end && input[next++] === '0')
                exponentTrimEnd = next;
            if (exponentTrimEnd === end)
                exponentTrimStart = c;
            trimStart = c;
            trimEnd = trimStart;
        }
    }
    if ((trimStart !== trimEnd && current === '.') || exponentTrimStart !== exponentTrimEnd) {
        const part = (from, to) => input.slice(from, to);
        if (trimStart === trimEnd)
            return part(0, exponentTrimStart) + part(exponentTrimEnd, end);
        if (exponentTrimStart === exponentTrimEnd)
            return part(0, trimStart) + part(trimEnd, end);
        if (trimEnd === exponentTrimStart)
            return part(0, trimStart) + part(exponentTrimEnd, end);
        return part(0, trimStart) + part(trimEnd, exponentTrimStart) + part(exponentTrimEnd, end);
    }
    return input;
}

// A number as the state's text holds it: as many decimals as a double's precision gives at its size, shortened.
export function stateNumber(x) {
    const size = Math.abs(x);
    if (size >= 1e6 || size <= 1e-5)
        return shortened(scientific(x, 15));
    if (Math.trunc(x) === x)
        return fixed(x, 1);
    const places = size < 1e-4 ? 20 : size < 1e-3 ? 19 : size < 1e-2 ? 18 : size < 1e-1 ? 17 : size < 1 ? 16
        : size < 1e1 ? 15 : size < 1e2 ? 14 : size < 1e3 ? 13 : size < 1e4 ? 12 : size < 1e5 ? 11 : 10;
    return shortened(fixed(x, places));
}

// ---- The state block ----

// "VC2!", the text's length, the XML text, a zero byte.
const magic = 0x21324356;
const textOffset = 8;
const rootTag = 'Parameters';

// The block for `values` (each as parameterValue() gives it), in the hosts' order: the parameters by ID, as the
// plug-in lists them.
export function encodeState(parameters, values) {
    const entries = parameters.map((p, i) => [p.id, values[i]]).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
    const text = `<?xml version="1.0" encoding="UTF-8"?> <${rootTag}>`
        + entries.map(([id, value]) => `<PARAM id="${id}" value="${stateNumber(value)}"/>`).join('')
        + `</${rootTag}>`;
    const bytes = new TextEncoder().encode(text);
    const block = new Uint8Array(textOffset + bytes.length + 1);
    const view = new DataView(block.buffer);
    view.setUint32(0, magic, true);
    view.setUint32(4, bytes.length, true);
    block.set(bytes, textOffset);
    return block;
}

// A number in the framework's syntax, and nothing else but spaces around it ("nan", "", "3,5" and "loud" are not).
const number = /^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$/;

// The values a saved block restores, from `current` (the values as they stand), or null when `block` (bytes of any
// kind, from anywhere) is no state of the plug-in's: then nothing changes. As the plug-in reads a block: a parameter
// the block lacks, or holds no number for, keeps its value; one listed without a value returns to its default.
// `parseXml (text)` gives a DOM document (the browser's DOMParser).
export function decodeState(parameters, block, current, parseXml) {
    const bytes = block instanceof Uint8Array ? block : ArrayBuffer.isView(block)
        ? new Uint8Array(block.buffer, block.byteOffset, block.byteLength) : block instanceof ArrayBuffer ? new Uint8Array(block) : null;
    if (!bytes || bytes.length <= textOffset)
        return null;
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const length = view.getInt32(4, true);
    if (view.getUint32(0, true) !== magic || length <= 0)
        return null;
    let text = bytes.subarray(textOffset, textOffset + Math.min(length, bytes.length - textOffset));
    const zero = text.indexOf(0);
    if (zero >= 0)
        text = text.subarray(0, zero);
    let xml;
    try {
        xml = new TextDecoder('utf-8', { fatal: true }).decode(text);
    } catch {
        return null;
    }
    // A saved state holds a processing instruction only as its declaration, at the start: any other is damage.
    const declaration = xml.trimStart().startsWith('<?xml') ? xml.indexOf('?>') : -1;
    if (xml.length === 0 || xml.indexOf('<?', declaration < 0 ? 0 : declaration + 2) >= 0)
        return null;
    const root = parseXml(xml).documentElement;
    if (!root || root.getElementsByTagName('parsererror').length > 0 || root.tagName.toLowerCase() !== rootTag.toLowerCase())
        return null;
    const children = [...root.children];
    return parameters.map((parameter, i) => {
        const child = children.find((c) => c.getAttribute('id') === parameter.id);
        if (!child)
            return current[i];
        if (!child.hasAttribute('value'))
            return restoredValue(parameter, parameter.default);
        const value = child.getAttribute('value');
        return number.test(value) ? restoredValue(parameter, Number(value)) : current[i];
    });
}
