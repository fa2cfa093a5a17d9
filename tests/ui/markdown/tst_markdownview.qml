import QtQuick
import QtTest
import Corvinta.Markdown

TestCase {
    id: testCase
    name: "MarkdownView"
    width: 600
    height: 800
    visible: true
    when: windowShown

    Component {
        id: viewComponent
        MarkdownView {
            width: 500
        }
    }

    function makeView(text, properties) {
        const props = Object.assign({ text: text }, properties || {})
        const view = createTemporaryObject(viewComponent, testCase, props)
        verify(view)
        return view
    }

    // Every item below root with the given object name, in drawing order.
    function findAll(root, objectName) {
        let found = []
        for (let i = 0; i < root.children.length; ++i) {
            const child = root.children[i]
            if (child.objectName === objectName)
                found.push(child)
            found = found.concat(findAll(child, objectName))
        }
        return found
    }

    function shownText(view) {
        return findAll(view, "blockText").map(t => t.getText(0, t.length))
    }

    function test_blocks_data() {
        return [
            { tag: "empty", text: "", count: 0, shown: [] },
            { tag: "only blank lines", text: "\n  \n\t\n", count: 0, shown: [] },
            { tag: "every kind", text: "# Title\n## Sub\n### Third\n- a\n  - b\n- [x] done\n> quote\n---\npara",
              count: 9, shown: ["Title", "Sub", "Third", "a", "b", "done", "quote", "para"] },
            { tag: "crlf", text: "one\r\ntwo", count: 3, shown: ["one", "two"] },
            { tag: "html looking", text: "<b>bold</b> <img src=x onerror=alert(1)> &amp;",
              count: 1, shown: ["<b>bold</b> <img src=x onerror=alert(1)> &amp;"] },
            { tag: "rich text looking", text: "<font color=\"red\" size=\"7\">big</font><br><a href=\"x\">y</a>",
              count: 1, shown: ["<font color=\"red\" size=\"7\">big</font><br><a href=\"x\">y</a>"] },
            { tag: "emphasis", text: "**bold** and *it* and **unclosed", count: 1,
              shown: ["bold and it and **unclosed"] },
            { tag: "white space kept", text: "a    b", count: 1, shown: ["a    b"] },
        ]
    }

    function test_blocks(data) {
        const view = makeView(data.text)
        compare(view.blockCount, data.count)
        compare(shownText(view), data.shown)
        if (data.count === 0)
            compare(view.height, 0)
    }

    function test_crlfLeavesABlankBetweenParagraphs() {
        const view = makeView("one\r\ntwo")
        const texts = findAll(view, "blockText")
        // The first paragraph has 8 points above it; the blank is 8 high; the second has none.
        const first = texts[0].mapToItem(view, 0, 0)
        const second = texts[1].mapToItem(view, 0, 0)
        compare(first.y, 8)
        compare(second.y, first.y + texts[0].height + 8)
    }

    function test_contentFontSizeSizesEveryBlock() {
        const view = makeView("# Head\n## Sub\n### Small\npara\n- item", { contentFontSize: 20 })
        const sizes = findAll(view, "blockText").map(t => t.font.pointSize)
        compare(sizes, [26.5, 21.5, 19.5, 20, 20])
        view.contentFontSize = 10
        compare(findAll(view, "blockText")[3].font.pointSize, 10)
    }

    function test_defaultContentFontSize() {
        const view = makeView("para")
        compare(view.contentFontSize, 13.5)
        compare(findAll(view, "blockText")[0].font.pointSize, 13.5)
    }

    function test_bulletGlyphsFollowTheLevel() {
        const view = makeView("- top\n  - one\n    - two")
        const glyphs = findAll(view, "bulletGlyph")
        compare(glyphs.map(g => g.text), ["\u2022", "\u25E6", "\u25E6"])
        verify(glyphs[1].x > glyphs[0].x)
        verify(glyphs[2].x > glyphs[1].x)
    }

    function test_onlyHttpLinksAreLinks() {
        const view = makeView("[site](https://example.org/a) and [bad](javascript:alert(1)) "
                              + "<javascript:alert(2)> [file](file:///etc/passwd)")
        const text = findAll(view, "blockText")[0]
        compare(text.getText(0, text.length), "site and bad javascript:alert(2) file")
        // Every character of the drawn text, asked which link lies under it.
        let links = {}
        for (let i = 0; i < text.length; ++i) {
            const r = text.positionToRectangle(i)
            const link = text.linkAt(r.x + 2, r.y + r.height / 2)
            if (link.length > 0)
                links[link] = true
        }
        compare(Object.keys(links), ["https://example.org/a"])
        verify(!MarkdownLinks.isOpenable("javascript:alert(1)"))
        verify(!MarkdownLinks.open("javascript:alert(1)"))
        verify(!MarkdownLinks.open("file:///etc/passwd"))
        verify(MarkdownLinks.isOpenable("https://example.org/a"))
    }

    function test_changedTextIsShownWhole() {
        const view = makeView("- one\n- two")
        compare(view.blockCount, 2)
        view.text = "# other"
        compare(view.blockCount, 1)
        compare(shownText(view), ["other"])
    }
}
