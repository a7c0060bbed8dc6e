// The effect as a Web Audio Module (WAM 2.0): the WebAssembly effect in an audio worklet behind the WAM API, with
// the plug-in's twelve parameters and its own state block, so that any web host loads it as it loads any module.
// The product page's player is its first host.
//
// The page's build puts this file, the effect's loader (effect.mjs), the plug-in's parameters and state
// (plugin-state.mjs) and the WAM SDK into one script (tools/site/build-site.mjs); `createTavoneBassWam` then makes
// the module's class from what only the build knows.
import { WamNode, WebAudioModule } from '@webaudiomodules/sdk';

import { decodeState, encodeState, parameterValue } from './plugin-state.mjs';

// The most samples the effect takes a call; the browser's render quanta are this long, or cut into such pieces at
// automation events.
const workletChunk = 128;
// How often the meters' levels go to the main thread.
const meterUpdatesPerSecond = 20;

// The processor, in the audio worklet: the whole function is made into the worklet's script (its text, after the
// effect's loader and the parameters' code), so it may use nothing from outside but what those and the worklet
// give. Built on the SDK's processor, which keeps the parameters and schedules the hosts' events.
function defineTavoneBassProcessor(moduleId, parameters, chunk, meterUpdatesPerSecond) {
    const scope = globalThis.webAudioModules.getModuleScope(moduleId);
    if (scope.TavoneBassProcessor)
        return;
    const { WamProcessor, WamParameterInfo } = scope;

    class TavoneBassProcessor extends WamProcessor {
        constructor(options) {
            super(options);
            const { module, channels } = options.processorOptions;
            this.effect = loadEffectModule(module).createEffect(sampleRate, chunk, channels);
            this._compensationDelay = this.effect.latency / sampleRate;
            this.silence = new Float32Array(chunk);
            this.started = false;
            this.sinceMeters = 0;
        }

        _generateWamParameterInfo() {
            return Object.fromEntries(parameters.map((p) => [p.id, new WamParameterInfo(p.id, {
                type: p.type, label: p.name, defaultValue: p.default, minValue: p.min, maxValue: p.max,
                ...(p.type === 'choice' ? { choices: p.choices } : {}),
            })]));
        }

        // The effect ramps its controls itself, as the plug-in does; the SDK's interpolation would only cost time.
        _interpolateParameterValues() {}

        _process(start, end, [input], [output]) {
            for (let i = 0; i < parameters.length; ++i)
                this.effect.setControl(i, parameterValue(parameters[i], this._parameterState[parameters[i].id].value));
            // An instance starts where it is set, as the plug-in does once the host prepares it, instead of fading in
            // from rest: a module made from a saved state sounds from its first sample as that state does.
            if (!this.started) {
                this.effect.startRender();
                this.started = true;
            }
            for (let at = start; at < end; at += chunk) {
                const until = Math.min(end, at + chunk);
                const pieces = output.map((channel) => channel.subarray(at, until));
                pieces.forEach((piece, c) => piece.set((input?.[c] ?? input?.[0] ?? this.silence).subarray(at, until)));
                this.effect.process(pieces);
            }
            this.sinceMeters += end - start;
            if (this.sinceMeters >= sampleRate / meterUpdatesPerSecond) {
                this.sinceMeters = 0;
                this.port.postMessage({ meters: this.effect.meters() });
            }
        }

        destroy() {
            super.destroy();
            this.effect.dispose();
        }
    }

    scope.TavoneBassProcessor = TavoneBassProcessor;
    registerProcessor(moduleId, TavoneBassProcessor);
}

// The module's class, from what the build knows:
// - `wasm`: the effect's WebAssembly module, as bytes;
// - `parameters`: the twelve in the hosts' order, each { id, name, type ('float', 'choice' or
//   'boolean'), min, max, step, default, choices (the choices' names) };
// - `descriptor`: the WAM descriptor (identifier, name, vendor, version, API version, what it takes and gives);
// - `workletLibrary`: the text of the effect's loader and of plugin-state.mjs, without their exports.
export function createTavoneBassWam({ wasm, parameters, descriptor, workletLibrary }) {
    let compiled = null;
    const parseXml = (text) => new DOMParser().parseFromString(text, 'application/xml');
    const workletScript = (moduleId) => `${workletLibrary}\n(${defineTavoneBassProcessor})(${[moduleId, parameters, workletChunk, meterUpdatesPerSecond]
        .map((value) => JSON.stringify(value)).join(', ')});\n`;

    class TavoneBassNode extends WamNode {
        static async addModules(audioContext, moduleId) {
            await super.addModules(audioContext, moduleId);
            const url = URL.createObjectURL(new Blob([workletScript(moduleId)], { type: 'text/javascript' }));
            try {
                await audioContext.audioWorklet.addModule(url);
            } finally {
                URL.revokeObjectURL(url);
            }
        }

        constructor(module, options) {
            super(module, options);
            // The latest levels, { input, output }, each { levelDb, clipping }; `onmeters` hears each update.
            this.meters = null;
            this.onmeters = null;
        }

        // The state is the plug-in's own block (bytes), as a DAW keeps it in its project.
        async getState() {
            const values = await this.getParameterValues(false);
            return encodeState(parameters, parameters.map((p) => parameterValue(p, values[p.id].value)));
        }

        // A block that is no state of the plug-in's changes nothing, as in the plug-in.
        async setState(state) {
            const values = await this.getParameterValues(false);
            const restored = decodeState(parameters, state, parameters.map((p) => values[p.id].value), parseXml);
            if (restored)
                await this.setParameterValues(Object.fromEntries(parameters.map((p, i) => [p.id, { id: p.id, value: restored[i], normalized: false }])));
        }

        _onMessage(message) {
            if (message.data?.meters) {
                this.meters = message.data.meters;
                this.onmeters?.(this.meters);
                return;
            }
            super._onMessage(message);
        }
    }

    return class TavoneBassWam extends WebAudioModule {
        constructor(groupId, audioContext) {
            super(groupId, audioContext);
            Object.assign(this._descriptor, descriptor);
            // Stereo for a host; a page playing a mono file sets 1 before initialize().
            this.channels = 2;
        }

        async createAudioNode(initialState) {
            compiled ??= WebAssembly.compile(wasm);
            const module = await compiled;
            await TavoneBassNode.addModules(this.audioContext, this.moduleId);
            const node = new TavoneBassNode(this, {
                numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [this.channels],
                channelCount: this.channels, channelCountMode: 'explicit', channelInterpretation: 'speakers',
                processorOptions: { module, channels: this.channels },
            });
            await node._initialize();
            if (initialState)
                await node.setState(initialState);
            return node;
        }

        // The SDK's own initialize() drops the state it is given.
        async initialize(state) {
            this.audioNode = await this.createAudioNode(state);
            this.initialized = true;
            return this;
        }
    };
}
