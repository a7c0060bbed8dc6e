// The product page and the documentation pages around their content. Every text of the product page lives
// here; the figures come from the build (presets, latency, version) and from docs/ (the controls, the benchmark).

import { escapeHtml } from './markdown.mjs';

const productName = 'WYV Tavone Bass';

// The two screws in the top corners of every plate.
const screws = '<span class="screw" aria-hidden="true"></span><span class="screw" aria-hidden="true"></span>';

function head(title, prefix) {
    return `<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>${escapeHtml(title)}</title>
<meta name="description" content="${productName}: a bass preamp, saturation and compression pedal as a VST3 and LV2 plug-in and a standalone program for Linux. Hear it through every factory preset.">
<link rel="icon" href="${prefix}images/logo.png">
<link rel="stylesheet" href="${prefix}style.css">
</head>`;
}

function masthead(prefix, links) {
    return `<header class="masthead">
<a class="brand" href="${prefix}index.html"><img src="${prefix}images/logo.png" width="84" height="42" alt="WYV, by Mirelsonique: the product page"></a>
<nav aria-label="Sections"><ul>${links.map(([href, label]) => `<li><a href="${href}">${escapeHtml(label)}</a></li>`).join('')}</ul></nav>
</header>`;
}

function footer(menu) {
    return `<footer>
<nav aria-label="Documentation"><ul>${menu.map(item => `<li><a href="${item.href}">${escapeHtml(item.title)}</a></li>`).join('')}</ul></nav>
<p>${productName} by Mirelsonique. Free software under the GNU Affero General Public License, version 3 or later.</p>
</footer>`;
}

function picture(view, alt, { eager = false } = {}) {
    return `<img src="images/editor-${view}-650x487.png" srcset="images/editor-${view}-650x487.png 650w, images/editor-${view}-1000x750.png 1000w"
 sizes="(min-width: 1060px) 1000px, 100vw" width="1000" height="750" alt="${escapeHtml(alt)}"${eager ? '' : ' loading="lazy"'}>`;
}

// A player's transport: play and pause, the position in `what`, and the A/B switch (its radio buttons named
// `side`). A section with a player of its own (`own`) marks the parts with its own classes as well.
function transport({ side, max, what, own = '' }) {
    const classes = name => own ? `${name} ${own}-${name}` : name;
    return `<div class="${classes('transport').replace(`${own}-transport`, `${own}-playback`)}">
<button type="button" class="${classes('play')}" aria-label="Play">Play</button>
<input type="range" class="${classes('position')}" min="0" max="${max}" step="0.01" value="0" aria-label="Position in ${what}, in seconds">
<span class="${classes('time')}" aria-hidden="true">0:00.0</span>
<fieldset class="ab"><legend>Listen to</legend>
<label><input type="radio" name="${side}" value="dry"><span>A: dry</span></label>
<label><input type="radio" name="${side}" value="processed" checked><span>B: through the pedal</span></label>
</fieldset>
</div>`;
}

function settingChoice(setting, index) {
    return `<label class="setting"><input type="radio" name="setting" value="${setting.slug}" data-url="audio/${setting.slug}.flac"
 data-preset="${index === 0 ? '' : escapeHtml(setting.name)}"${index === 0 ? ' checked' : ''}>
<span class="setting-name">${escapeHtml(setting.name)}</span><span class="setting-what">${escapeHtml(setting.description)}</span></label>`;
}

function hearIt(settings, format) {
    const channels = format.channels === 1 ? 'mono' : 'stereo';
    return `<section id="hear-it" aria-labelledby="hear-it-title">
${screws}
<h2 id="hear-it-title">Hear it</h2>
<p>A ${format.seconds.toFixed(1)}-second bass line, from soft fingerstyle to hard picking with slides, played through
the pedal's own processor: through the defaults and through each of the ${settings.length - 1} factory presets. Switch between <strong>A</strong>, the
dry line as it went in, and <strong>B</strong>, what the pedal made of it, while it plays: the two are lined up
sample for sample, so the switch changes what you hear and nothing else. Every file is lossless (FLAC,
${format.bits}-bit, ${format.rate / 1000} kHz, ${channels}): the samples the plug-in really gives.</p>
<div class="player" data-dry="audio/dry.flac" data-rate="${format.rate}">
${transport({ side: 'side', max: format.seconds.toFixed(2), what: 'the bass line' })}
<fieldset class="settings"><legend>Setting</legend>
${settings.map(settingChoice).join('\n')}
</fieldset>
<p class="files">The files: <a href="audio/dry.flac">the dry line</a>, and the setting chosen above as
<a class="processed-file" href="audio/${settings[0].slug}.flac">${settings[0].slug}.flac</a>.</p>
<p class="status" role="status"></p>
<noscript><p>The player needs JavaScript; without it, each file plays from its link:</p>
<ul>${settings.map(setting => `<li><a href="audio/${setting.slug}.flac">${escapeHtml(setting.name)}</a></li>`).join('')}</ul></noscript>
</div>
</section>`;
}

// The panel's own names for the knobs whose parameter names say more.
const panelNames = { SAT_DRIVE: 'Drive', SAT_MIX: 'Mix', PCOMP_MIX: 'Comp' };
// The knobs in the order the panel shows them, left to right, top row first.
const knobOrder = ['IN_GAIN', 'SAT_DRIVE', 'SAT_MIX', 'OUT_GAIN', 'LOW', 'MID', 'PRESENCIA', 'HIGH', 'PCOMP_MIX'];

// The panel's knob colours (body, pointer): cream with a red pointer, but for the compressor's teal, the drive's red
// with a black pointer and the mix's blue.
const knobColours = { PCOMP_MIX: ['#058c81', '#cc2020'], SAT_DRIVE: ['#b23328', '#000000'], SAT_MIX: ['#4042bd', '#cc2020'] };
const creamKnob = ['#dedbd6', '#cc2020'];

// A knob as on the panel: a disc with a pointer that turns over the same sweep, over the slider a keyboard and a
// screen reader use (tryit.js turns it, and lets it be dragged up and down as the plug-in's knobs are).
function knob(parameter) {
    const id = `try-${parameter.id}`;
    const [body, pointer] = knobColours[parameter.id] ?? creamKnob;
    return `<div class="try-knob" style="--knob: ${body}; --pointer: ${pointer}"><label for="${id}">${escapeHtml(panelNames[parameter.id] ?? parameter.name)}</label>
<div class="knob-dial"><span class="knob-face" aria-hidden="true"><span class="knob-pointer"></span></span>
<input type="range" id="${id}" data-control="${parameter.index}" min="${parameter.min}" max="${parameter.max}" step="${parameter.step}" value="${parameter.default}"></div>
<output for="${id}">${parameter.default.toFixed(1)}</output></div>`;
}

// "Try it on your own bass": the player's own file through the pedal's processor, in the browser (tryit.js).
function tryIt(parameters) {
    const byId = Object.fromEntries(parameters.map(p => [p.id, p]));
    const index = id => byId[id].index;
    return `<section id="try-it" aria-labelledby="try-it-title" data-playing="false" data-side="processed">
${screws}
<h2 id="try-it-title">Try it on your own bass</h2>
<p>Choose a recording of your own bass, best a DI track, and play it through the pedal with every control at hand:
the pedal’s own processor runs in this page, on your machine, and your file never leaves it. WAV, FLAC, MP3, OGG or
M4A of up to 30 minutes; WAV and FLAC play and download at their own sample rate, the others at 48 kHz as the
browser decodes them. A file of more than two channels plays its first two.</p>
<div class="try-drop"><label class="button" for="try-file">Choose a file</label>
<input type="file" id="try-file" accept="audio/*,.wav,.flac,.mp3,.ogg,.m4a" disabled>
<span>or drop it here</span></div>
<p class="try-status" role="status"></p>
<div class="try-player" hidden>
${transport({ side: 'try-side', max: 1, what: 'your file', own: 'try' })}
<div class="try-meters try-playback">
<div class="try-meter"><label for="try-meter-in">In</label><meter id="try-meter-in" class="try-meter-in" min="-60" max="0" low="-18" high="-6" optimum="-30" value="-60"></meter></div>
<div class="try-meter"><label for="try-meter-out">Out</label><meter id="try-meter-out" class="try-meter-out" min="-60" max="0" low="-18" high="-6" optimum="-30" value="-60"></meter></div>
</div>
<div class="try-setting"><label for="try-preset">Preset</label>
<select id="try-preset" class="try-preset"><option value="0">Defaults</option><option value="" disabled>Your own setting</option></select></div>
<div class="try-knobs">
${knobOrder.map(id => knob(byId[id])).join('\n')}
</div>
<p class="try-hint">Drag a knob up or down, or use the arrow keys; a double click puts it back at rest.</p>
<div class="try-switches">
<fieldset class="ab"><legend>Voicing</legend>
<label><input type="radio" name="try-voicing" value="0" data-control="${index('SAT_TYPE')}" checked><span>Hard Rock</span></label>
<label><input type="radio" name="try-voicing" value="1" data-control="${index('SAT_TYPE')}"><span>Moderno</span></label>
</fieldset>
<label class="switch"><input type="checkbox" data-control="${index('SAT_SOLO')}"><span>Listen: the saturation alone</span></label>
<label class="switch"><input type="checkbox" data-control="${index('BYPASS')}"><span>Bypass</span></label>
</div>
<p class="try-render"><button type="button" class="try-download">Download</button>
<progress class="try-progress" max="1" value="0" hidden aria-label="Rendering"></progress>
the whole file through the pedal as it is set, as a 24-bit WAV file lined up with yours sample for sample.</p>
</div>
<p>The pedal on this page is a Web Audio Module (WAM 2.0): web
hosts load <a href="wam/index.js">wam/index.js</a> (its <a href="wam/descriptor.json">descriptor</a>) as they load
any module, and its saved state is the plug-in’s own, so a setting moves between the browser and your DAW.</p>
<noscript><p>Playing your own file needs JavaScript.</p></noscript>
</section>`;
}

// A file offered for download: its name linked, its size and its SHA-256 sum.
function downloadEntry(file, what) {
    const megabytes = (file.size / 1e6).toLocaleString('en', { maximumFractionDigits: 1 });
    return `<li><a href="download/${encodeURIComponent(file.name)}" download>${escapeHtml(file.name)}</a> <span class="size">(${megabytes} MB)</span>: ${what}
<br><span class="sum">SHA-256 <code>${file.sha256}</code></span></li>`;
}

// The packages that scripts/package made, when the page was made with them, and the source as a git archive.
function downloadSection({ version, deb, archive, source }) {
    const commands = [];
    if (deb)
        commands.push(`sudo apt install ./${deb.name}      # with the libraries it needs`,
            'sudo apt remove wyv-tavone-bass    # removes every file it installed');
    if (deb && archive)
        commands.push('');
    if (archive)
        commands.push(`sudo tar -xzf ${archive.name} -C /usr/local`,
            `tar -tzf ${archive.name} | grep -v '/$' | sed 's#^#/usr/local/#' | sudo xargs -d '\\n' rm -f --    # removes it`);
    const packages = deb || archive
        ? `<p>Version ${escapeHtml(version)}, for Linux on x86-64:</p>
<ul class="downloads">
${deb ? downloadEntry(deb, 'the Debian package (Debian 12 or newer, Ubuntu 22.04 or newer)') : ''}
${archive ? downloadEntry(archive, 'the same files as an archive, for other distributions') : ''}
</ul>
<p>Check a file against its sum with <code>sha256sum FILE</code>, then install it, or remove it again:</p>
<pre tabindex="0"><code>${escapeHtml(commands.join('\n'))}</code></pre>`
        : `<p>This copy of the page was made without the packages. To put them here, make them and the page again:
<code>scripts/package</code>, then <code>scripts/site</code>. Until then, install from the source below.</p>`;
    const sourceArchive = source
        ? `<ul class="downloads">${downloadEntry(source, 'the source of the commit this page was made from (a <code>git archive</code> of it)')}</ul>
<pre tabindex="0"><code>${escapeHtml(`tar -xzf ${source.name} && cd ${source.folder}\nscripts/run`)}</code></pre>`
        : '<p>The source is in the folder this page was made from: this copy was made outside a git checkout, so it carries no archive of it.</p>';
    return `<section id="download" aria-labelledby="download-title">
${screws}
<h2 id="download-title">Download</h2>
${packages}
<h3>The source</h3>
${sourceArchive}
</section>`;
}

function latencyTable(latency) {
    return `<div class="table"><table><caption>The latency the plug-in reports to its host</caption>
<thead><tr><th scope="col">Sample rate</th><th scope="col">Samples</th><th scope="col">Milliseconds</th></tr></thead>
<tbody>${latency.map(row => `<tr><td>${(row.rate / 1000).toLocaleString('en', { maximumFractionDigits: 1 })} kHz</td><td>${row.samples}</td><td>${row.ms}</td></tr>`).join('')}</tbody>
</table></div>`;
}

export function productPage({ version, settings, format, parameters, latency, controls, cpu, menu, downloads }) {
    return `${head(`${productName}: bass preamp, saturation and compression, as a plug-in`, '')}
<body>
<a class="skip" href="#main">Skip to the content</a>
${masthead('', [['#hear-it', 'Hear it'], ['#try-it', 'Try it'], ['#controls', 'Controls'], ['#download', 'Download'], ['#install', 'Install'], ['#use', 'Use'], ['#numbers', 'Numbers']])}
<main id="main">
<section class="hero" aria-labelledby="title">
${screws}
<h1 id="title"><span class="maker">WYV</span> Tavone Bass</h1>
<p class="tagline">Preamp · Saturation · Compression</p>
<p class="lead">A bass pedal as a plug-in: VST3 and LV2 for Linux hosts, and a program of its own for practising
through an audio interface. Input and output gain, four tone controls (Low, Presencia, Mid, High), a parallel
saturation with two voicings, Hard Rock and Moderno, with drive, mix and a solo button, a one-knob parallel
compressor, and a look-ahead limiter that holds the peaks at −1 dBFS. Its window is the pedal itself: nine knobs,
the voicing switch, the footswitch with its bypass lamp, input and output LED meters, and a tube behind glass that
glows with the input gain.</p>
<figure class="pedal">${picture('front', 'The pedal’s front panel: the input and output level meters lit by a loud note, the input, drive, mix and output knobs, the Listen button and the voicing switch, the Low, Mid, Presencia, High and Comp knobs, the footswitch with its green bypass lamp, and the glowing tube behind glass.', { eager: true })}
<figcaption>The editor as it opens in a host, with a loud note playing. Version ${escapeHtml(version)}.</figcaption></figure>
</section>
${hearIt(settings, format)}
${tryIt(parameters)}
<section id="back" aria-labelledby="back-title">
${screws}
<h2 id="back-title">Turn it over</h2>
<p>Click the red logo and the pedal turns over to show its back; click anywhere to turn it back.</p>
<figure class="pedal">${picture('back', 'The pedal’s back plate, with its screws and printed labels.')}</figure>
</section>
<section id="controls" aria-labelledby="what-every-control-does">
${screws}
${controls}
</section>
${downloadSection(downloads)}
<section id="install" aria-labelledby="install-title">
${screws}
<h2 id="install-title">Install</h2>
<h3>The Debian package</h3>
<p>The package above, or one made from the source folder, installs with the libraries it needs; it puts the VST3
and LV2 plug-ins where every host looks (<code>/usr/lib/vst3</code>, <code>/usr/lib/lv2</code>), the factory
presets beside them, the standalone program with its menu entry, the renderer, and their manual pages.</p>
<pre tabindex="0"><code>scripts/package
sudo apt install ./dist/wyv-tavone-bass_*.deb
sudo apt remove wyv-tavone-bass</code></pre>
<h3>The archive, for other distributions</h3>
<p>The same tree without a prefix: unpacked into <code>/usr/local</code>, hosts find the plug-ins there too.</p>
<pre tabindex="0"><code>sudo tar -xzf wyv-tavone-bass-*.tar.gz -C /usr/local</code></pre>
<h3>From source</h3>
<p>On Debian 12, one command sets the machine up, builds, installs the plug-ins and presets for you
(<code>~/.vst3</code>, <code>~/.lv2</code>), builds the standalone program, and makes this page.</p>
<pre tabindex="0"><code>scripts/run</code></pre>
</section>
<section id="use" aria-labelledby="use-title">
${screws}
<h2 id="use-title">Use</h2>
<h3>In a DAW</h3>
<p>Put “${productName}” on a bass track, mono or stereo, from the host’s VST3 or LV2 plug-ins. The ten factory
presets appear in the host’s preset browser. The plug-in tells the host its latency, and the host lines the other
tracks up with it.</p>
<h3>The standalone program</h3>
<p>Start <code>wyv-tavone-bass</code>: with a JACK server running (or PipeWire’s) it connects at once, otherwise
pick an ALSA device under Options, “Audio Settings...”. The input starts muted, against feedback from a
laptop’s microphone: untick “Mute audio input” once the bass is plugged in. The Options menu lists the factory
presets and your own. <a href="docs/standalone.html">More on the standalone program</a>.</p>
<h3>The renderer</h3>
<p><code>tavone-render</code> runs the same processor on a recorded DI track, lined up with it sample for sample,
and measures any setting: the sound files and plots on this page are its work.</p>
<pre tabindex="0"><code>tavone-render bass-di.wav -o bass-slap.wav --preset "Slap Pop"
tavone-render --list-presets</code></pre>
<p><a href="docs/renderer.html">Everything the renderer does</a>.</p>
</section>
<section id="numbers" aria-labelledby="numbers-title">
${screws}
<h2 id="numbers-title">Numbers</h2>
<dl class="facts">
<dt>Formats</dt><dd>VST3 and LV2 plug-ins, a standalone program (JACK and ALSA) and a command-line renderer, for Linux on x86-64</dd>
<dt>Channels</dt><dd>Mono or stereo, the same in and out; no MIDI</dd>
<dt>Sample rates</dt><dd>Any from 8 kHz to 384 kHz</dd>
<dt>Oversampling</dt><dd>4x around the saturation</dd>
<dt>Licence</dt><dd>GNU Affero General Public License, version 3 or later: built on JUCE (AGPLv3) and the VST3 SDK’s interfaces (GPLv3)</dd>
</dl>
<h3>Latency</h3>
<p>The limiter’s 1.5 ms look-ahead and the oversampling’s filters, at any setting and also when bypassed:</p>
${latencyTable(latency)}
<h3>Processor time</h3>
${cpu}
<p><a href="docs/benchmark.html">How it is measured, and every case</a>.</p>
</section>
</main>
${footer(menu)}
<script src="player.js"></script>
<script src="tryit-engine.js"></script>
<script src="tryit.js"></script>
</body>
</html>
`;
}

export function docsPage({ title, body, menu, current }) {
    return `${head(`${title}: ${productName}`, '../')}
<body class="docs">
<a class="skip" href="#main">Skip to the content</a>
${masthead('../', [['../index.html#hear-it', 'Hear it'], ['../index.html#install', 'Install'], ...menu.filter(item => item.href !== current).map(item => [item.href, item.title])])}
<main id="main">
${screws}
${body}
</main>
${footer(menu)}
</body>
</html>
`;
}
