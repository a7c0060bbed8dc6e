// The Markdown of the project's pages as the product page shows them.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { headingAnchor, localTargets, markdownToHtml } from '../../tools/site/markdown.mjs';

test('blocks: headings with their anchors, paragraphs, lists with continued items, code, tables, pictures', () => {
    const cases = [
        ['# The renderer', '<h1 id="the-renderer">The renderer</h1>'],
        ['## What every control does, measured', '<h2 id="what-every-control-does-measured">What every control does, measured</h2>'],
        ['one line\nand the next', '<p>one line and the next</p>'],
        ['- first\n  continued\n- second', '<ul><li>first continued</li><li>second</li></ul>'],
        ['1. one\n2. two', '<ol><li>one</li><li>two</li></ol>'],
        ['```sh\na < b && c\n```', '<pre tabindex="0"><code>a &lt; b &amp;&amp; c</code></pre>'],
        ['| a | b |\n|---|---|\n| 1 | `x|` |', null],
        ['![A plot](controls/low.png)', '<figure><a class="full-size" href="controls/low.png"><img src="controls/low.png" alt="A plot" loading="lazy"></a></figure>'],
        ['text\n<!-- a mark -->\nmore', '<p>text more</p>'],
        ['text <!-- a remark --> more', '<p>text  more</p>'],
        ['before\n- a list right after', '<p>before</p>\n<ul><li>a list right after</li></ul>'],
    ];
    for (const [source, html] of cases)
        if (html !== null)
            assert.equal(markdownToHtml(source), html, source);
    assert.match(markdownToHtml('| a | b |\n|---|---|\n| 1 | 2 |'),
        /<table><thead><tr><th scope="col">a<\/th><th scope="col">b<\/th><\/tr><\/thead><tbody><tr><td>1<\/td><td>2<\/td><\/tr><\/tbody><\/table>/);
});

test('inline: code is never read as markup, text is escaped, links and pictures are mapped', () => {
    const link = href => href.replace(/\.md/, '.html');
    assert.equal(markdownToHtml('a `**b** <c>` **d** *e* [f](g.md#h) <i>', { link }),
        '<p>a <code>**b** &lt;c&gt;</code> <strong>d</strong> <em>e</em> <a href="g.html#h">f</a> &lt;i&gt;</p>');
    assert.equal(markdownToHtml('# A', { headingOffset: 1 }), '<h2 id="a">A</h2>');
    assert.equal(markdownToHtml('650 x 487 * 2 and 3*4'), '<p>650 x 487 * 2 and 3*4</p>');
    assert.equal(markdownToHtml('![A plot](p.png)', { link: href => `docs/${href}`, pictureSize: src => (src === 'p.png' ? { width: 1400, height: 700 } : null) }),
        '<figure><a class="full-size" href="docs/p.png"><img src="docs/p.png" alt="A plot" width="1400" height="700" loading="lazy"></a></figure>');
});

test('anchors and local targets', () => {
    assert.equal(headingAnchor('The `--latency` option, and more!'), 'the---latency-option-and-more');
    assert.deepEqual(localTargets('[a](b.md#c) [web](https://x.org) [same](#here) ![p](controls/p.png) `[not](code.md)`'),
        ['b.md', 'controls/p.png']);
});
