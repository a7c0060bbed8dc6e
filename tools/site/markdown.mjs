// The Markdown the project's own pages are written in, as HTML: headings (with the anchors a repository's web
// view gives them), paragraphs, lists (items continued on lines indented by two spaces), fenced code, tables,
// pictures, links, inline code, bold and italics. A code block scrolls sideways by itself, so it takes the keyboard
// focus too. Comments (<!-- -->) are left out. Anything else is text: the
// pages are ours, and a construct this does not know shows up as such rather than being guessed at.

export function escapeHtml(text) {
    return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

// The anchor of a heading as the repository's web view makes it: lower case, punctuation dropped, spaces as hyphens.
export function headingAnchor(text) {
    return text.toLowerCase().replace(/`/g, '').replace(/[^\p{L}\p{N} _-]/gu, '').replace(/ /g, '-');
}

// Inline markup of one paragraph's text. `link` maps each link's or picture's target (for pages that move).
function inline(text, link) {
    const pieces = text.split(/(`[^`]*`)/);
    return pieces.map((piece, i) => {
        if (i % 2 === 1)
            return `<code>${escapeHtml(piece.slice(1, -1))}</code>`;
        let html = escapeHtml(piece);
        html = html.replace(/!\[([^\]]*)\]\(([^)\s]+)\)/g,
            (_, alt, src) => `<img src="${link(src)}" alt="${alt}" loading="lazy">`);
        html = html.replace(/\[([^\]]+)\]\(([^)\s]+)\)/g, (_, label, href) => `<a href="${link(href)}">${label}</a>`);
        html = html.replace(/\*\*([^*]+)\*\*/g, '<strong>$1</strong>');
        html = html.replace(/(^|[\s(])\*([^*\s][^*]*)\*/g, '$1<em>$2</em>');
        return html;
    }).join('');
}

// A comment on lines of its own goes with its lines.
function withoutComments(source) {
    return source.replace(/^[ \t]*<!--[\s\S]*?-->[ \t]*\n/gm, '').replace(/<!--[\s\S]*?-->/g, '');
}

function tableRow(line) {
    return line.trim().replace(/^\|/, '').replace(/\|$/, '').split('|').map(cell => cell.trim());
}

// The HTML of `source`. Options: `link` rewrites link and picture targets; `headingOffset` moves every heading
// level down (a page's "#" becoming a section's "h2"); `pictureSize` gives a picture's width and height in pixels
// from its target as written (or nothing), so that the page keeps its room while it loads. A picture that stands
// as a paragraph of its own is a figure that opens full size.
export function markdownToHtml(source, { link = href => href, headingOffset = 0, pictureSize = () => null } = {}) {
    const lines = withoutComments(source).split('\n');
    const out = [];
    let i = 0;
    const blank = line => line.trim() === '';
    const startsBlock = line => /^(#{1,6} |```|- |\d+\. |\|)/.test(line);

    while (i < lines.length) {
        const line = lines[i];
        if (blank(line)) {
            ++i;
            continue;
        }
        const heading = /^(#{1,6}) (.*)$/.exec(line);
        if (heading) {
            const level = Math.min(6, heading[1].length + headingOffset);
            out.push(`<h${level} id="${headingAnchor(heading[2])}">${inline(heading[2], link)}</h${level}>`);
            ++i;
            continue;
        }
        if (line.startsWith('```')) {
            const code = [];
            for (++i; i < lines.length && !lines[i].startsWith('```'); ++i)
                code.push(lines[i]);
            ++i;
            out.push(`<pre tabindex="0"><code>${escapeHtml(code.join('\n'))}</code></pre>`);
            continue;
        }
        const listItem = /^(- |\d+\. )/;
        if (listItem.test(line)) {
            const ordered = /^\d/.test(line);
            const items = [];
            while (i < lines.length && (listItem.test(lines[i]) || (items.length && /^ {2,}\S/.test(lines[i])))) {
                if (listItem.test(lines[i]))
                    items.push(lines[i].replace(listItem, ''));
                else
                    items[items.length - 1] += ' ' + lines[i].trim();
                ++i;
            }
            const tag = ordered ? 'ol' : 'ul';
            out.push(`<${tag}>${items.map(item => `<li>${inline(item, link)}</li>`).join('')}</${tag}>`);
            continue;
        }
        if (line.startsWith('|') && i + 1 < lines.length && /^\|[\s|:-]+\|$/.test(lines[i + 1].trim())) {
            const head = tableRow(line);
            const rows = [];
            for (i += 2; i < lines.length && lines[i].startsWith('|'); ++i)
                rows.push(tableRow(lines[i]));
            out.push('<div class="table"><table><thead><tr>'
                + head.map(cell => `<th scope="col">${inline(cell, link)}</th>`).join('')
                + '</tr></thead><tbody>'
                + rows.map(row => '<tr>' + row.map(cell => `<td>${inline(cell, link)}</td>`).join('') + '</tr>').join('')
                + '</tbody></table></div>');
            continue;
        }
        const paragraph = [];
        while (i < lines.length && !blank(lines[i]) && !(paragraph.length && startsBlock(lines[i])))
            paragraph.push(lines[i++].trim());
        const text = paragraph.join(' ');
        const picture = /^!\[([^\]]*)\]\(([^)\s]+)\)$/.exec(text);
        if (picture) {
            const size = pictureSize(picture[2]);
            const dimensions = size ? ` width="${size.width}" height="${size.height}"` : '';
            out.push(`<figure><a class="full-size" href="${link(picture[2])}"><img src="${link(picture[2])}" alt="${escapeHtml(picture[1])}"${dimensions} loading="lazy"></a></figure>`);
        }
        else
            out.push(`<p>${inline(text, link)}</p>`);
    }
    return out.join('\n');
}

// The targets of every link and picture in `source` that point inside the project (not to a web address or an
// anchor of the same page), without their anchors.
export function localTargets(source) {
    const targets = [];
    for (const match of withoutComments(source).replace(/`[^`\n]*`/g, '').matchAll(/\]\(([^)\s]+)\)/g)) {
        const target = match[1];
        if (!/^[a-z]+:/i.test(target) && !target.startsWith('#'))
            targets.push(target.replace(/#.*$/, ''));
    }
    return targets;
}
