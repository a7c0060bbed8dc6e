// The page's download: the whole file through the WebAssembly effect, lined up with it as the renderer lines it up,
// away from the page's thread, with its progress. Runs after the effect's loader in one script.
self.onmessage = ({ data: { module, channels, sampleRate, controls } }) => {
    try {
        let reported = 0;
        const output = renderLinedUp(loadEffectModule(module), channels, sampleRate, controls, (done) => {
            if (done - reported >= 0.01 || done === 1) {
                reported = done;
                self.postMessage({ progress: done });
            }
        });
        self.postMessage({ output }, output.map((channel) => channel.buffer));
    } catch (error) {
        self.postMessage({ error: String(error?.message ?? error) });
    }
};
