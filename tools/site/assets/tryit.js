// "Try it on your own bass": a file the player chooses, decoded and played by the browser through the pedal's Web
// Audio Module (the effect's WebAssembly module in an audio worklet; this page is its host), with the pedal's
// controls, its meters and the A/B switch, and rendered whole for download in a worker. Nothing leaves the player's
// machine. The module and the worker's script come from tryit-engine.js (window.TavoneEffect), so that the section
// works from disk as from a server: their code runs from blob addresses, which a page opened from disk may use.
(() => {
    const section = document.querySelector('#try-it');
    const engine = window.TavoneEffect;
    if (!section || !engine)
        return;

    // The longest file taken, at any rate and in either layout: 30 minutes of stereo at 48 kHz as floats is 690 MB,
    // and the download needs as much again.
    const maxMinutes = 30;
    const fade = 0.005;   // the A/B switch's crossfade, in seconds
    const $ = (selector) => section.querySelector(selector);
    const status = $('.try-status');
    const fileInput = $('input[type=file]');
    const drop = $('.try-drop');
    const player = $('.try-player');
    const playButton = $('.try-play');
    const position = $('.try-position');
    const time = $('.try-time');
    const presetChoice = $('.try-preset');
    const download = $('.try-download');
    const progress = $('.try-progress');
    const controls = [...section.querySelectorAll('[data-control]')];
    const meters = { input: $('.try-meter-in'), output: $('.try-meter-out') };

    const say = (text) => { status.textContent = text; };
    const blobUrl = (...parts) => URL.createObjectURL(new Blob(parts, { type: 'text/javascript' }));
    const loading = engine.loadEffectModuleAsync(Uint8Array.from(atob(engine.wasm), (c) => c.charCodeAt(0)));
    let effects = null, presets = [];

    let file = null;        // { name, buffer (the decoded AudioBuffer) }
    let context = null, source = null, pedal = null, dryGain = null, wetGain = null;
    let startedAt = 0, offset = 0, playing = false, rendering = false;

    // The twelve controls in the hosts' order, as the page's controls stand.
    function controlValues() {
        const values = new Array(12).fill(0);
        for (const control of controls) {
            const index = Number(control.dataset.control);
            values[index] = control.type === 'checkbox' ? (control.checked ? 1 : 0)
                : control.type === 'radio' ? (control.checked ? Number(control.value) : values[index])
                : Number(control.value);
        }
        return values;
    }

    // A knob's pointer sweeps from -144 to +144 degrees, and a drag of 250 pixels takes it from end to end: the
    // plug-in's knobs.
    const knobSweep = 288;
    const fullDragPixels = 250;

    function showValue(control) {
        const output = section.querySelector(`output[for="${control.id}"]`);
        if (output)
            output.value = Number(control.value).toFixed(1);
        const pointer = control.closest('.knob-dial')?.querySelector('.knob-pointer');
        if (pointer) {
            const proportion = (Number(control.value) - Number(control.min)) / (Number(control.max) - Number(control.min));
            pointer.style.setProperty('--turn', `${(proportion - 0.5) * knobSweep}deg`);
        }
    }

    // Dragged up or right a knob turns up, down or left down, from where it stood when pressed.
    function dragKnob(control) {
        const dial = control.closest('.knob-dial');
        let from = null;
        dial.addEventListener('pointerdown', (event) => {
            event.preventDefault();
            control.focus();
            dial.setPointerCapture(event.pointerId);
            from = { x: event.clientX, y: event.clientY, value: Number(control.value) };
        });
        dial.addEventListener('pointermove', (event) => {
            if (!from)
                return;
            const range = Number(control.max) - Number(control.min);
            const moved = (event.clientX - from.x) - (event.clientY - from.y);
            const before = control.value;
            control.value = from.value + moved / fullDragPixels * range;
            if (control.value !== before)
                control.dispatchEvent(new Event('input', { bubbles: true }));
        });
        for (const type of ['pointerup', 'pointercancel'])
            dial.addEventListener(type, () => { from = null; });
        // A double click puts it back at rest, as on the plug-in.
        dial.addEventListener('dblclick', () => {
            control.value = 0;
            control.dispatchEvent(new Event('input', { bubbles: true }));
        });
    }

    // The controls as the pedal's parameters, by ID.
    function parameterValues(values) {
        return Object.fromEntries(engine.parameters.map((p, i) => [p.id, { id: p.id, value: values[i], normalized: false }]));
    }

    function sendControls() {
        const values = controlValues();
        pedal?.setParameterValues(parameterValues(values));
        const match = presets.findIndex((p) => p.values.every((v, i) => v === values[i]));
        presetChoice.value = match >= 0 ? String(match + 1) : values.every((v) => v === 0) ? '0' : '';
    }

    function applyPreset(index) {
        const values = index > 0 ? presets[index - 1].values : new Array(12).fill(0);
        for (const control of controls) {
            const value = values[Number(control.dataset.control)];
            if (control.type === 'checkbox')
                control.checked = value > 0.5;
            else if (control.type === 'radio')
                control.checked = Number(control.value) === value;
            else
                control.value = value;
            showValue(control);
        }
        sendControls();
    }

    // A WAV or FLAC file's own sample rate and length, from its header: the browser then decodes it without
    // resampling. Nothing for other formats, which are decoded at 48 kHz.
    async function headerFacts(blob) {
        const head = new DataView(await blob.slice(0, 65536).arrayBuffer());
        const text = (at, length) => String.fromCharCode(...new Uint8Array(head.buffer, at, length));
        if (head.byteLength >= 12 && text(0, 4) === 'RIFF' && text(8, 4) === 'WAVE') {
            let rate = null, frameBytes = 0;
            for (let at = 12; at + 8 <= head.byteLength; at += 8 + head.getUint32(at + 4, true) + (head.getUint32(at + 4, true) & 1)) {
                if (text(at, 4) === 'fmt ' && at + 22 <= head.byteLength) {
                    rate = head.getUint32(at + 12, true);
                    frameBytes = head.getUint16(at + 20, true);
                } else if (text(at, 4) === 'data' && rate && frameBytes) {
                    return { rate, seconds: head.getUint32(at + 4, true) / frameBytes / rate };
                }
            }
            return rate ? { rate, seconds: null } : null;
        }
        if (head.byteLength >= 26 && text(0, 4) === 'fLaC') {
            const rate = (head.getUint8(18) << 12) | (head.getUint8(19) << 4) | (head.getUint8(20) >> 4);
            const frames = (head.getUint8(21) & 0x0f) * 2 ** 32 + head.getUint32(22);
            return { rate, seconds: rate && frames ? frames / rate : null };
        }
        return null;
    }

    // How long a file of another format plays, as the browser reads it from the file's start: nothing when it
    // cannot tell. The address stays until the next file, so that nothing the element still reads is cut off.
    let metadataUrl = null;
    function duration(blob) {
        return new Promise((resolve) => {
            const audio = new Audio();
            if (metadataUrl)
                URL.revokeObjectURL(metadataUrl);
            metadataUrl = URL.createObjectURL(blob);
            audio.preload = 'metadata';
            audio.onloadedmetadata = () => resolve(audio.duration);
            audio.onerror = () => resolve(null);
            audio.src = metadataUrl;
        });
    }

    async function choose(chosen) {
        if (!chosen)
            return;
        stop();
        player.hidden = true;
        file = null;
        if (chosen.size === 0)
            return say(`${chosen.name} is empty: there is no sound in it to play.`);
        say(`Reading ${chosen.name}...`);
        const facts = await headerFacts(chosen);
        const seconds = facts?.seconds ?? await duration(chosen);
        if (seconds !== null && seconds > maxMinutes * 60)
            return say(`${chosen.name} plays ${Math.round(seconds / 60)} minutes; this page takes files of up to ${maxMinutes} minutes.`);
        const rate = facts?.rate ?? null;
        const decodeRate = rate >= 8000 && rate <= 384000 ? rate : 48000;
        let decoded;
        try {
            const decoder = new OfflineAudioContext(1, 1, decodeRate);
            decoded = await decoder.decodeAudioData(await chosen.arrayBuffer());
        } catch {
            return say(`The browser cannot decode ${chosen.name}: choose a WAV, FLAC, MP3, OGG or M4A file.`);
        }
        if (decoded.length === 0)
            return say(`${chosen.name} holds no sound.`);
        if (decoded.duration > maxMinutes * 60)
            return say(`${chosen.name} plays ${Math.round(decoded.duration / 60)} minutes; this page takes files of up to ${maxMinutes} minutes.`);
        file = { name: chosen.name, buffer: decoded };
        // A page opened from disk may not start the worklet's script (a module, which such a page may not load):
        // the file can still be rendered for download, in a worker, which it may start.
        let playable = true, refusal = '';
        try {
            await startContext();
        } catch (error) {
            playable = false;
            await context?.close();
            context = null;
            pedal = null;
            refusal = location.protocol === 'file:'
                ? 'To play it here, serve this page’s folder (python3 -m http.server in it) and open it from there; Download works as it is.'
                : `This browser cannot play it through the pedal (${error.message}); Download still works.`;
        }
        position.max = decoded.duration.toFixed(2);
        position.value = 0;
        offset = 0;
        for (const part of section.querySelectorAll('.try-playback'))
            part.hidden = !playable;
        player.hidden = false;
        showTime();
        const notes = [];
        if (decoded.numberOfChannels > 2)
            notes.push(`it has ${decoded.numberOfChannels} channels, of which the pedal takes the first two`);
        if (rate === null)
            notes.push('the browser decoded it at 48 kHz, and the download is at that rate');
        const described = `${chosen.name}: ${decoded.duration.toFixed(1)} s, ${Math.min(2, decoded.numberOfChannels) === 1 ? 'mono' : 'stereo'}, ${decodeRate / 1000} kHz${notes.length ? `; ${notes.join('; ')}` : ''}.`;
        say(playable ? `${described} Press Play.` : `${described} ${refusal}`);
    }

    // The channels the pedal takes: the first one or two.
    const channelsOf = (buffer) => Array.from({ length: Math.min(2, buffer.numberOfChannels) }, (_, c) => buffer.getChannelData(c));

    async function startContext() {
        await context?.close();
        const buffer = file.buffer;
        const channels = Math.min(2, buffer.numberOfChannels);
        context = new AudioContext({ sampleRate: buffer.sampleRate });
        // The page is a Web Audio Module host like any other: a host group in the context, then the module.
        const [hostGroupId] = await engine.initializeWamHost(context);
        const module = new engine.TavoneBassWam(hostGroupId, context);
        module.channels = channels;
        await module.initialize();
        pedal = module.audioNode;
        await pedal.setParameterValues(parameterValues(controlValues()));
        pedal.onmeters = showMeters;
        // The dry line waits as long as the pedal's latency, so that A and B stay lined up.
        const delay = context.createDelay(1);
        delay.delayTime.value = await pedal.getCompensationDelay();
        dryGain = new GainNode(context, { gain: side() === 'dry' ? 1 : 0 });
        wetGain = new GainNode(context, { gain: side() === 'dry' ? 0 : 1 });
        // Both lines meet in one node before the speakers, which the section offers to anyone who wants to listen in
        // (a scope of one's own, the page's tests).
        const output = new GainNode(context);
        output.connect(context.destination);
        pedal.connect(wetGain).connect(output);
        delay.connect(dryGain).connect(output);
        context.delay = delay;
        section.listening = { context, output, pedal };
    }

    const side = () => section.querySelector('input[name=try-side]:checked').value;

    function showMeters(levels) {
        for (const [which, meter] of Object.entries(meters)) {
            meter.value = Math.max(-60, levels[which].levelDb);
            meter.classList.toggle('clipping', levels[which].clipping);
            meter.closest('.try-meter').dataset.levelDb = levels[which].levelDb.toFixed(1);
        }
    }

    function currentTime() {
        return playing ? Math.min(file.buffer.duration, offset + context.currentTime - startedAt) : offset;
    }

    function showTime() {
        const t = currentTime();
        time.textContent = `${Math.floor(t / 60)}:${(t % 60).toFixed(1).padStart(4, '0')}`;
        if (document.activeElement !== position)
            position.value = t.toFixed(2);
    }

    async function play() {
        if (!file || !context || playing)
            return;
        await context.resume();
        if (offset >= file.buffer.duration)
            offset = 0;
        source = new AudioBufferSourceNode(context, { buffer: file.buffer });
        source.connect(pedal);
        source.connect(context.delay);
        // The end of the file pauses there; a source stopped by a pause or a seek is gone by the time it ends.
        const started = source;
        source.onended = () => {
            if (started === source && playing)
                pause(file.buffer.duration);
        };
        startedAt = context.currentTime;
        source.start(0, offset);
        playing = true;
        playButton.textContent = 'Pause';
        playButton.setAttribute('aria-label', 'Pause');
        section.dataset.playing = 'true';
        tick();
    }

    function stop() {
        if (source) {
            source.stop();
            source.disconnect();
            source = null;
        }
        playing = false;
        playButton.textContent = 'Play';
        playButton.setAttribute('aria-label', 'Play');
        section.dataset.playing = 'false';
    }

    function pause(at = currentTime()) {
        stop();
        offset = at;
        showTime();
    }

    function tick() {
        if (!playing)
            return;
        showTime();
        requestAnimationFrame(tick);
    }

    function seek(to) {
        const wasPlaying = playing;
        pause(Math.max(0, Math.min(file.buffer.duration, to)));
        if (wasPlaying)
            play();
    }

    function switchSide() {
        if (!context)
            return;
        const now = context.currentTime;
        const dry = side() === 'dry';
        for (const [gain, on] of [[dryGain.gain, dry], [wetGain.gain, !dry]]) {
            gain.cancelScheduledValues(now);
            gain.setValueAtTime(gain.value, now);
            gain.linearRampToValueAtTime(on ? 1 : 0, now + fade);
        }
        section.dataset.side = side();
    }

    // The whole file through the pedal as it is set, as a 24-bit WAV file at the file's rate, lined up with it.
    async function render() {
        if (!file || rendering)
            return;
        rendering = true;
        download.disabled = true;
        progress.hidden = false;
        progress.value = 0;
        const values = controlValues();
        const preset = presets.find((p) => p.values.every((v, i) => v === values[i]));
        // The values the pedal's parameters hold for the controls, as the plug-in holds them.
        const held = values.map((v, i) => engine.parameterValue(engine.parameters[i], v));
        const setting = preset ? preset.name : values.every((v) => v === 0) ? 'Defaults' : 'Own setting';
        say(`Rendering ${file.name} through ${setting}...`);
        const workerUrl = blobUrl(engine.effectSource, '\n', engine.workerSource);
        const worker = new Worker(workerUrl);
        URL.revokeObjectURL(workerUrl);
        const channels = channelsOf(file.buffer).map((c) => c.slice());
        worker.postMessage({ module: effects.module, channels, sampleRate: file.buffer.sampleRate, controls: held }, channels.map((c) => c.buffer));
        worker.onmessage = ({ data }) => {
            if (data.progress !== undefined) {
                progress.value = data.progress;
                return;
            }
            worker.terminate();
            rendering = false;
            download.disabled = false;
            progress.hidden = true;
            if (data.error)
                return say(`The render failed: ${data.error}`);
            const link = document.createElement('a');
            link.href = URL.createObjectURL(wav24(data.output, file.buffer.sampleRate));
            link.download = `${file.name.replace(/\.[^.]*$/, '')} (${setting}).wav`;
            section.append(link);
            link.click();
            link.remove();
            setTimeout(() => URL.revokeObjectURL(link.href), 60000);
            say(`Rendered ${link.download}.`);
        };
        worker.onerror = (event) => {
            event.preventDefault();
            worker.terminate();
            rendering = false;
            download.disabled = false;
            progress.hidden = true;
            say(`The render failed: ${event.message || 'the browser stopped it (too little memory?)'}`);
        };
    }

    function wav24(channels, rate) {
        const frames = channels[0].length, count = channels.length;
        const bytes = new DataView(new ArrayBuffer(44 + frames * count * 3));
        const text = (at, value) => [...value].forEach((ch, i) => bytes.setUint8(at + i, ch.charCodeAt(0)));
        text(0, 'RIFF');
        bytes.setUint32(4, 36 + frames * count * 3, true);
        text(8, 'WAVEfmt ');
        bytes.setUint32(16, 16, true);
        bytes.setUint16(20, 1, true);
        bytes.setUint16(22, count, true);
        bytes.setUint32(24, rate, true);
        bytes.setUint32(28, rate * count * 3, true);
        bytes.setUint16(32, count * 3, true);
        bytes.setUint16(34, 24, true);
        text(36, 'data');
        bytes.setUint32(40, frames * count * 3, true);
        // As the renderer's WAV writer turns a float into 24 bits: full scale is the largest 32-bit integer, the
        // product rounded to the nearest, ties to even (adding and taking away 1.5 x 2^52 does that in double
        // precision), then the lowest 8 bits dropped.
        const tiesToEven = 6755399441055744;
        for (let i = 0, at = 44; i < frames; ++i)
            for (let c = 0; c < count; ++c, at += 3) {
                const x = channels[c][i];
                const wide = x <= -1 ? -2147483648 : x >= 1 ? 2147483647 : (2147483647 * x + tiesToEven) - tiesToEven;
                const value = wide >> 8;
                bytes.setUint8(at, value & 0xff);
                bytes.setUint8(at + 1, (value >> 8) & 0xff);
                bytes.setUint8(at + 2, (value >> 16) & 0xff);
            }
        return new Blob([bytes.buffer], { type: 'audio/wav' });
    }

    presetChoice.addEventListener('change', () => applyPreset(Number(presetChoice.value)));
    for (const control of controls) {
        showValue(control);
        control.addEventListener('input', () => { showValue(control); sendControls(); });
        if (control.type === 'range')
            dragKnob(control);
    }
    fileInput.addEventListener('change', () => choose(fileInput.files[0]));
    for (const type of ['dragenter', 'dragover'])
        drop.addEventListener(type, (event) => { event.preventDefault(); drop.classList.add('over'); });
    drop.addEventListener('dragleave', () => drop.classList.remove('over'));
    drop.addEventListener('drop', (event) => {
        event.preventDefault();
        drop.classList.remove('over');
        choose(event.dataTransfer.files[0]);
    });
    playButton.addEventListener('click', () => (playing ? pause() : play()));
    position.addEventListener('change', () => seek(Number(position.value)));
    for (const radio of section.querySelectorAll('input[name=try-side]'))
        radio.addEventListener('change', switchSide);
    download.addEventListener('click', render);

    loading.then((loaded) => {
        effects = loaded;
        presets = effects.factoryPresets();
        presetChoice.append(...presets.map((p, i) => new Option(p.name, String(i + 1))));
        fileInput.disabled = false;
        section.dataset.ready = 'true';
    }, (error) => say(`This browser cannot run the pedal: ${error.message}`));
})();
