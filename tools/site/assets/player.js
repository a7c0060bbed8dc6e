'use strict';
// The demo player. The dry line and its render through the chosen setting are the same length and line up sample
// for sample (the renderer compensates the plug-in's latency), so both always play together from the same
// position, and the A/B switch changes only which of the two is heard: the position never moves. Served from a
// web server, both are decoded and played by Web Audio, started on the same sample frame. Opened from disk, where
// a browser lets a page play its files but not read their samples, two audio elements play side by side, and the
// one not heard follows the one heard.
(() => {
    // A switch fades over 5 ms: heard as instant, without the click of a step in the middle of a note.
    const fadeSeconds = 0.005;
    // Opened from disk: how often the silent element is brought to the heard one, how hard, when the two count as
    // aligned, and from how far apart a seek is quicker.
    const followSeconds = 0.1;
    const followGain = 5;
    const alignedSeconds = 0.002;
    const seekBeyondSeconds = 0.25;

    // Web Audio: the position is the context's clock since the position 0 would have played.
    class BufferEngine {
        constructor(context) {
            this.context = context;
            this.decoded = new Map();
            this.urls = { dry: null, processed: null };
            this.sources = { dry: null, processed: null };
            this.gains = { dry: context.createGain(), processed: context.createGain() };
            for (const gain of Object.values(this.gains))
                gain.connect(context.destination);
            this.side = 'processed';
            this.gains.dry.gain.value = 0;
            this.playing = false;
            this.origin = 0;
            this.pausedAt = 0;
            this.duration = 0;
        }

        decode(url) {
            if (!this.decoded.has(url)) {
                const bytes = fetch(url).then(response => {
                    if (!response.ok)
                        throw new Error(`${url}: ${response.status} ${response.statusText}`);
                    return response.arrayBuffer();
                });
                this.decoded.set(url, bytes.then(data => this.context.decodeAudioData(data)));
            }
            return this.decoded.get(url);
        }

        // The context's time `when`, on a whole sample frame.
        frameTime(when) {
            return Math.round(when * this.context.sampleRate) / this.context.sampleRate;
        }

        position(when = this.context.currentTime) {
            if (!this.playing || this.duration === 0)
                return this.pausedAt;
            return ((when - this.origin) % this.duration + this.duration) % this.duration;
        }

        // Sets the dry or the processed line. While playing, the new one takes over at `when` where the old one was.
        async load(side, url, when) {
            this.urls[side] = url;
            const buffer = await this.decode(url);
            if (this.urls[side] !== url)
                return;
            this.duration = buffer.duration;
            if (this.playing)
                this.start(side, buffer, this.frameTime(when ?? this.context.currentTime));
        }

        start(side, buffer, when) {
            const source = this.context.createBufferSource();
            source.buffer = buffer;
            source.loop = true;
            source.connect(this.gains[side]);
            source.start(when, this.frameTime(this.position(when)));
            this.sources[side]?.stop(when);
            this.sources[side] = source;
        }

        async play(when) {
            // The lines chosen when both are decoded: a setting chosen meanwhile is waited for too.
            let urls;
            let buffers;
            do {
                urls = [this.urls.dry, this.urls.processed];
                buffers = await Promise.all(urls.map(url => this.decode(url)));
            } while (urls[0] !== this.urls.dry || urls[1] !== this.urls.processed);
            if (this.playing)
                return;
            const at = this.frameTime(when ?? this.context.currentTime);
            this.origin = at - this.pausedAt;
            this.playing = true;
            this.start('dry', buffers[0], at);
            this.start('processed', buffers[1], at);
        }

        pause(when) {
            if (!this.playing)
                return;
            const at = this.frameTime(when ?? this.context.currentTime);
            this.pausedAt = this.position(at);
            this.playing = false;
            for (const side of ['dry', 'processed']) {
                this.sources[side]?.stop(at);
                this.sources[side] = null;
            }
        }

        seek(seconds) {
            if (!this.playing) {
                this.pausedAt = seconds;
                return;
            }
            const at = this.frameTime(this.context.currentTime);
            this.origin = at - seconds;
            for (const side of ['dry', 'processed'])
                this.start(side, this.sources[side].buffer, at);
        }

        listen(side, when) {
            if (side === this.side)
                return;
            this.side = side;
            const at = when ?? this.context.currentTime;
            for (const [name, gain] of Object.entries(this.gains)) {
                const heard = name === side ? 1 : 0;
                gain.gain.cancelScheduledValues(at);
                gain.gain.setValueAtTime(1 - heard, at);
                gain.gain.linearRampToValueAtTime(heard, at + fadeSeconds);
            }
        }
    }

    // Audio elements, for a page opened from disk. Two elements started together play on one clock but start a
    // few milliseconds apart, and a seek lands tens of milliseconds late; so the silent one is brought to the
    // heard one by playing it a little faster or slower (a seek only when they are far apart), and the heard one
    // always plays at its own pace.
    class ElementEngine {
        constructor() {
            this.elements = { dry: new Audio(), processed: new Audio() };
            for (const element of Object.values(this.elements)) {
                element.preload = 'auto';
                element.loop = true;
            }
            this.side = 'processed';
            this.elements.dry.muted = true;
            this.playing = false;
            this.timer = null;
        }

        get duration() {
            return this.elements.processed.duration || 0;
        }

        position() {
            return this.elements[this.side].currentTime;
        }

        silent() {
            return this.elements[this.side === 'dry' ? 'processed' : 'dry'];
        }

        // How far the silent element is behind the heard one, in seconds, across the loop's end.
        lag() {
            const duration = this.duration;
            let lag = this.position() - this.silent().currentTime;
            if (duration > 0 && Math.abs(lag) > duration / 2)
                lag -= Math.sign(lag) * duration;
            return lag;
        }

        follow() {
            const silent = this.silent();
            const lag = this.lag();
            if (Math.abs(lag) > seekBeyondSeconds) {
                silent.currentTime = this.position();
                silent.playbackRate = 1;
            } else {
                silent.playbackRate = Math.abs(lag) < alignedSeconds ? 1 : 1 + Math.max(-0.2, Math.min(0.2, lag * followGain));
            }
        }

        async load(side, url) {
            const element = this.elements[side];
            const at = this.position();
            element.src = url;
            element.currentTime = at;
            if (this.playing)
                await element.play();
        }

        async play() {
            if (this.playing)
                return;
            this.playing = true;
            const at = this.position();
            this.elements.dry.currentTime = at;
            this.elements.processed.currentTime = at;
            await Promise.all([this.elements.dry.play(), this.elements.processed.play()]);
            this.timer ??= setInterval(() => this.follow(), followSeconds * 1000);
        }

        pause() {
            this.playing = false;
            clearInterval(this.timer);
            this.timer = null;
            for (const element of Object.values(this.elements)) {
                element.pause();
                element.playbackRate = 1;
            }
        }

        seek(seconds) {
            for (const element of Object.values(this.elements))
                element.currentTime = seconds;
        }

        listen(side) {
            this.side = side;
            this.elements[side].playbackRate = 1;
            this.elements.dry.muted = side !== 'dry';
            this.elements.processed.muted = side !== 'processed';
        }
    }

    function formatTime(seconds) {
        const minutes = Math.floor(seconds / 60);
        return `${minutes}:${(seconds - minutes * 60).toFixed(1).padStart(4, '0')}`;
    }

    // The player's controls on the page. The engine is made at the first Play, which is where browsers let a
    // page start sound.
    class Player {
        constructor(root) {
            this.root = root;
            this.engine = null;
            this.playButton = root.querySelector('.play');
            this.positionSlider = root.querySelector('.position');
            this.time = root.querySelector('.time');
            this.fileLink = root.querySelector('.processed-file');
            this.playButton.addEventListener('click', () => this.toggle());
            this.positionSlider.addEventListener('input', () => this.engine?.seek(Number(this.positionSlider.value)));
            // While the slider is held, it shows where the hand puts it, not where the line plays.
            this.dragging = false;
            this.positionSlider.addEventListener('pointerdown', () => { this.dragging = true; });
            window.addEventListener('pointerup', () => { this.dragging = false; });
            for (const input of root.querySelectorAll('input[name="side"]'))
                input.addEventListener('change', () => this.engine?.listen(input.value));
            for (const input of root.querySelectorAll('input[name="setting"]'))
                input.addEventListener('change', () => this.choose(input));
        }

        chosen(name) {
            return this.root.querySelector(`input[name="${name}"]:checked`);
        }

        choose(input) {
            this.fileLink.href = input.dataset.url;
            this.fileLink.textContent = input.dataset.url.split('/').pop();
            this.engine?.load('processed', input.dataset.url).catch(error => this.fail(error));
        }

        makeEngine() {
            const fromDisk = location.protocol === 'file:' || typeof AudioContext !== 'function';
            const engine = fromDisk ? new ElementEngine() : new BufferEngine(new AudioContext({ sampleRate: Number(this.root.dataset.rate) }));
            engine.listen(this.chosen('side').value);
            engine.seek(Number(this.positionSlider.value));
            engine.load('dry', this.root.dataset.dry).catch(error => this.fail(error));
            engine.load('processed', this.chosen('setting').dataset.url).catch(error => this.fail(error));
            return engine;
        }

        async toggle() {
            this.engine ??= this.makeEngine();
            if (this.engine.playing) {
                this.engine.pause();
                this.showPlaying(false);
                return;
            }
            try {
                await this.engine.context?.resume();
                await this.engine.play();
                this.showPlaying(true);
                this.update();
            } catch (error) {
                this.fail(error);
            }
        }

        showPlaying(playing) {
            this.playButton.textContent = playing ? 'Pause' : 'Play';
            this.playButton.setAttribute('aria-label', playing ? 'Pause' : 'Play');
            this.root.classList.toggle('playing', playing);
        }

        update() {
            if (!this.engine.playing)
                return;
            const position = this.engine.position();
            if (this.engine.duration > 0)
                this.positionSlider.max = this.engine.duration.toFixed(2);
            if (!this.dragging)
                this.positionSlider.value = position.toFixed(2);
            this.positionSlider.setAttribute('aria-valuetext', `${position.toFixed(1)} seconds`);
            this.time.textContent = formatTime(position);
            requestAnimationFrame(() => this.update());
        }

        fail(error) {
            // A line replaced by another before it started is no failure.
            if (error.name === 'AbortError')
                return;
            this.engine?.pause();
            this.showPlaying(false);
            this.playButton.disabled = true;
            this.root.querySelector('.status').textContent = `The player could not play (${error.message}); the files can still be downloaded.`;
        }
    }

    window.TavonePlayer = { BufferEngine, ElementEngine, players: [] };
    for (const root of document.querySelectorAll('.player'))
        window.TavonePlayer.players.push(new Player(root));
})();
