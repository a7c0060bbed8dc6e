// The effect's WebAssembly module as JavaScript objects, for the page's worklet, its renderer and the tests alike:
// load the module from its bytes, then make effects that process Float32Arrays in place.

// The module needs nothing from outside but a word when its memory grows; anything else it asks for is a fault.
function importsFor(module) {
  const imports = {};
  for (const { module: from, name, kind } of WebAssembly.Module.imports(module)) {
    if (kind !== 'function') throw new Error(`the effect's module asks for ${from}.${name}, which the page does not give`);
    imports[from] ??= {};
    imports[from][name] = name === 'emscripten_notify_memory_growth'
      ? () => {}
      : () => { throw new Error(`the effect's module called ${from}.${name}`); };
  }
  return imports;
}

function textAt(memory, address) {
  const bytes = new Uint8Array(memory.buffer, address);
  return new TextDecoder().decode(bytes.subarray(0, bytes.indexOf(0)));
}

// The module, from `source`: the .wasm file's bytes, or the module compiled already (as a page hands it to its audio
// worklet). Synchronous, so that a worklet can call it.
export function loadEffectModule(source) {
  const module = source instanceof WebAssembly.Module ? source : new WebAssembly.Module(source);
  const { exports } = new WebAssembly.Instance(module, importsFor(module));
  // A library module: its static data is set up by this call, before anything else.
  exports._initialize();
  return new EffectModule(exports);
}

// The same, without waiting on the thread that calls it: a page's own thread must load a module of this size so.
// The compiled module is kept (`module`), for the page to hand to its worklet and workers.
export async function loadEffectModuleAsync(bytes) {
  const module = await WebAssembly.compile(bytes);
  const instance = await WebAssembly.instantiate(module, importsFor(module));
  instance.exports._initialize();
  const effects = new EffectModule(instance.exports);
  effects.module = module;
  return effects;
}

export class EffectModule {
  constructor(exports) {
    this.exports = exports;
    this.memory = exports.memory;
  }

  // The factory presets: name, what each is for, and the twelve values in the hosts' order.
  factoryPresets() {
    const e = this.exports;
    const presets = [];
    for (let i = 0; i < e.tavone_preset_count(); ++i) {
      const values = new Float32Array(this.memory.buffer, e.tavone_preset_values(i), 12);
      presets.push({ name: textAt(this.memory, e.tavone_preset_name(i)), description: textAt(this.memory, e.tavone_preset_description(i)),
                     values: Array.from(values) });
    }
    return presets;
  }

  // A new effect; throws when the module cannot make one (a rate it does not take, or no memory left).
  createEffect(sampleRate, maxChunk, numChannels) {
    const handle = this.exports.tavone_create(sampleRate, maxChunk, numChannels);
    if (handle === 0) throw new Error(`cannot make an effect for ${numChannels} channel(s) at ${sampleRate} Hz`);
    return new Effect(this, handle, maxChunk, numChannels);
  }
}

export class Effect {
  constructor(module, handle, maxChunk, numChannels) {
    this.module = module;
    this.e = module.exports;
    this.handle = handle;
    this.maxChunk = maxChunk;
    this.numChannels = numChannels;
  }

  // Views into the module's memory: made again whenever the memory has grown (a grown memory detaches them).
  views() {
    if (this.viewsOf !== this.module.memory.buffer) {
      const buffer = this.module.memory.buffer;
      this.controls = new Float32Array(buffer, this.e.tavone_controls(this.handle), 12);
      this.channels = [];
      for (let c = 0; c < this.numChannels; ++c)
        this.channels.push(new Float32Array(buffer, this.e.tavone_channel(this.handle, c), this.maxChunk));
      this.viewsOf = buffer;
    }
    return this;
  }

  // Every control at once, in the hosts' order.
  setControls(values) { this.views().controls.set(values); }
  setControl(index, value) { this.views().controls[index] = value; }

  get latency() { return this.e.tavone_latency(this.handle); }

  // `channels` (Float32Arrays of one length, at most the chunk size) through the effect, in place.
  process(channels) {
    const { channels: inside } = this.views();
    const n = channels[0].length;
    for (let c = 0; c < this.numChannels; ++c) inside[c].set(channels[Math.min(c, channels.length - 1)]);
    this.e.tavone_process(this.handle, n);
    for (let c = 0; c < channels.length; ++c) channels[c].set(inside[Math.min(c, this.numChannels - 1)].subarray(0, n));
  }

  startRender() { this.e.tavone_start_render(this.handle); }

  meters() {
    return {
      input: { levelDb: this.e.tavone_meter_level(this.handle, 0), clipping: this.e.tavone_meter_clipping(this.handle, 0) !== 0 },
      output: { levelDb: this.e.tavone_meter_level(this.handle, 1), clipping: this.e.tavone_meter_clipping(this.handle, 1) !== 0 },
    };
  }

  dispose() {
    this.e.tavone_destroy(this.handle);
    this.handle = 0;
  }
}

// `input` (one Float32Array per channel) through the effect with `controls`, the output lined up with the input
// sample for sample as the renderer lines it up: rendered on past the end by the latency, whose first samples are
// dropped. `progress (fraction)` is called as it goes.
export function renderLinedUp(module, input, sampleRate, controls, progress = () => {}) {
  const chunk = 512;   // the renderer's own block size, so that a render starts as the renderer's does
  const numChannels = input.length;
  const length = input[0].length;
  const effect = module.createEffect(sampleRate, chunk, numChannels);
  try {
    effect.setControls(controls);
    effect.startRender();
    const latency = effect.latency;
    const total = length + latency;
    const output = input.map(() => new Float32Array(length));
    const block = input.map(() => new Float32Array(chunk));

    for (let start = 0; start < total; start += chunk) {
      const n = Math.min(chunk, total - start);
      const pieces = block.map((b) => b.subarray(0, n));
      for (let c = 0; c < numChannels; ++c) {
        pieces[c].fill(0);
        if (start < length) pieces[c].set(input[c].subarray(start, Math.min(start + n, length)));
      }
      effect.process(pieces);

      // Output sample j belongs to input sample j - latency.
      const first = Math.max(start, latency);
      const last = Math.min(start + n, total);
      for (let c = 0; c < numChannels && last > first; ++c)
        output[c].set(pieces[c].subarray(first - start, last - start), first - latency);
      progress((start + n) / total);
    }
    return output;
  } finally {
    effect.dispose();
  }
}
