'use strict';
// The demo player. The dry line and its render through the chosen setting are the same length and line up sample
// for sample (the renderer compensates the plug-in's latency), so both always play together from the same
// position, and the A/B switch changes only which of the two is heard: the position never moves. Both are decoded
// and played by Web Audio, started on the same sample frame. Served from a web server, the files are fetched;
// opened from disk, where a browser lets a page play its files but not read them, a script beside each file holds
// its bytes, so the player works the same either way.
(() => {
    // A switch, a change of setting and a jump fade over 5 ms: heard as instant, without the click of a step in
    // the middle of a note.
    const fadeSeconds = 0.005;

    // The bytes of an audio file of the page: fetched, or, from disk, handed over by the script beside it.
    function bytesOf(url) {
        if (location.protocol !== 'file:')
            return fetch(url).then(response => {
                if (!response.ok)
                    throw new Error(`${url}: ${response.status} ${response.statusText}`);
                return response.arrayBuffer();
            });
        return new Promise((resolve, reject) => {
            const script = document.createElement('script');
            script.src = url.replace(/\.flac$/, '.js');
            script.onload = () => {
                const text = window.TavoneAudio?.[url];
                delete window.TavoneAudio?.[url];
                script.remove();
                if (text === undefined)
                    return reject(new Error(`${script.src} holds no audio`));
                const binary = atob(text);
                const bytes = new Uint8Array(binary.length);
                for (let i = 0; i < binary.length; ++i)
                    bytes[i] = binary.charCodeAt(i);
                resolve(bytes.buffer);
            };
            script.onerror = () => reject(new Error(`${script.src} cannot be read`));
            document.head.append(script);
        });
    }

    // Web Audio: the position is the context's clock since the position 0 would have played.
    class BufferEngine {
        constructor(context) {
            this.context = context;
            this.decoded = new Map();
            this.urls = { dry: null, processed: null };
            this.sources = { dry: null, processed: null };   // each a source and the gain it fades in and out by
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
            if (!this.decoded.has(url))
                this.decoded.set(url, bytesOf(url).then(data => this.context.decodeAudioData(data)));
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

        // Sets the dry or the processed line. While playing, the new one takes over at `when` where the old one
        // was, the two crossing over in a fade.
        async load(side, url, when) {
            this.urls[side] = url;
            const buffer = await this.decode(url);
            if (this.urls[side] !== url)
                return;
            this.duration = buffer.duration;
            if (this.playing)
                this.start(side, buffer, this.frameTime(when ?? this.context.currentTime), true);
        }

        start(side, buffer, when, fade) {
            const source = this.context.createBufferSource();
            source.buffer = buffer;
            source.loop = true;
            const level = this.context.createGain();
            source.connect(level).connect(this.gains[side]);
            source.start(when, this.frameTime(this.position(when)));
            const old = this.sources[side];
            if (old && fade) {
                level.gain.setValueAtTime(0, when);
                level.gain.linearRampToValueAtTime(1, when + fadeSeconds);
                old.level.gain.cancelScheduledValues(when);
                old.level.gain.setValueAtTime(1, when);
                old.level.gain.linearRampToValueAtTime(0, when + fadeSeconds);
                old.source.stop(when + fadeSeconds);
            } else {
                old?.source.stop(when);
            }
            this.sources[side] = { source, level };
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
            this.start('dry', buffers[0], at, false);
            this.start('processed', buffers[1], at, false);
        }

        pause(when) {
            if (!this.playing)
                return;
            const at = this.frameTime(when ?? this.context.currentTime);
            this.pausedAt = this.position(at);
            this.playing = false;
            for (const side of ['dry', 'processed']) {
                this.sources[side]?.source.stop(at);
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
                this.start(side, this.sources[side].source.buffer, at, true);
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
            // Space plays and pauses from anywhere on the page but a field that takes text, a button, which
            // Space presses anyway, and the "Try it" section, which has a player of its own.
            document.addEventListener('keydown', event => {
                const target = event.target;
                if (target.closest?.('#try-it'))
                    return;
                const typing = target.isContentEditable || target.tagName === 'TEXTAREA' || target.tagName === 'SELECT'
                    || (target.tagName === 'INPUT' && !['radio', 'checkbox', 'range'].includes(target.type));
                if (event.key !== ' ' || event.repeat || event.altKey || event.ctrlKey || event.metaKey || typing || target.tagName === 'BUTTON')
                    return;
                event.preventDefault();
                this.toggle();
            });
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
            if (typeof AudioContext !== 'function')
                throw new Error('this browser has no Web Audio');
            const engine = new BufferEngine(new AudioContext({ sampleRate: Number(this.root.dataset.rate) }));
            engine.listen(this.chosen('side').value);
            engine.seek(Number(this.positionSlider.value));
            engine.load('dry', this.root.dataset.dry).catch(error => this.fail(error));
            engine.load('processed', this.chosen('setting').dataset.url).catch(error => this.fail(error));
            return engine;
        }

        async toggle() {
            if (this.playButton.disabled)
                return;
            try {
                this.engine ??= this.makeEngine();
            } catch (error) {
                return this.fail(error);
            }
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

    window.TavonePlayer = { BufferEngine, players: [] };
    for (const root of document.querySelectorAll('.player'))
        window.TavonePlayer.players.push(new Player(root));
})();
