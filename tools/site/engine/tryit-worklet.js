// The page's effect in the audio thread: the WebAssembly effect on what the player's source plays, with the controls
// the page sends, and the meters sent back twenty times a second. Runs after the effect's loader in one script.

// The most samples the effect takes a call; the browser's callbacks are this long or cut into such pieces.
const chunk = 128;

class TryItProcessor extends AudioWorkletProcessor {
    constructor(options) {
        super();
        const { module, channels, controls } = options.processorOptions;
        this.effect = loadEffectModule(module).createEffect(sampleRate, chunk, channels);
        this.effect.setControls(controls);
        this.silence = new Float32Array(chunk);
        this.sinceMeters = 0;
        this.port.onmessage = ({ data }) => this.effect.setControls(data.controls);
    }

    process([input], [output]) {
        const length = output[0].length;
        for (let start = 0; start < length; start += chunk) {
            const end = Math.min(length, start + chunk);
            const pieces = output.map((channel) => channel.subarray(start, end));
            pieces.forEach((piece, c) => piece.set((input[c] ?? input[0] ?? this.silence).subarray(start, end)));
            this.effect.process(pieces);
        }
        this.sinceMeters += length;
        if (this.sinceMeters >= sampleRate / 20) {
            this.sinceMeters = 0;
            this.port.postMessage(this.effect.meters());
        }
        return true;
    }
}

registerProcessor('tavone-try-it', TryItProcessor);
