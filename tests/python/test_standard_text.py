"""The text group of the standard pack. Positions and lengths count code points."""

import pytest

from standard_support import array_of, requires_pack, standard_sheet, value_of

pytestmark = requires_pack


@pytest.fixture(scope="module")
def sheet():
    return standard_sheet()


@pytest.mark.parametrize(
    "formula, want",
    [
        ("=LEFT(\"héllo\", 2)", "hé"),
        ("=LEFT(\"abc\")", "a"),
        ("=LEFT(\"abc\", 10)", "abc"),
        ("=LEFT(\"abc\", -1)", "#VALUE!"),
        ("=LEFT(1234.5, 3)", "123"),
        ("=RIGHT(\"日本語\", 2)", "本語"),
        ("=MID(\"hello\", 2, 3)", "ell"),
        ("=MID(\"hello\", 9, 3)", ""),
        ("=MID(\"hello\", 0, 3)", "#VALUE!"),
        ("=TRIM(\"  a   b  \")", "a b"),
        ("=SUBSTITUTE(\"a-b-c\", \"-\", \"+\")", "a+b+c"),
        ("=SUBSTITUTE(\"a-b-c\", \"-\", \"+\", 2)", "a-b+c"),
        ("=SUBSTITUTE(\"a-b-c\", \"-\", \"+\", 0)", "#VALUE!"),
        ("=SUBSTITUTE(\"aAa\", \"a\", \"x\")", "xAx"),
        ("=SUBSTITUTE(\"abc\", \"\", \"x\")", "abc"),
        ("=REPLACE(\"abcdef\", 2, 3, \"X\")", "aXef"),
        ("=REPLACE(\"é€x\", 2, 1, \"-\")", "é-x"),
        ("=REPLACE(\"abc\", 0, 1, \"X\")", "#VALUE!"),
        ("=FIND(\"l\", \"hello\")", "3"),
        ("=FIND(\"l\", \"hello\", 4)", "4"),
        ("=FIND(\"L\", \"hello\")", "#VALUE!"),
        ("=FIND(\"x\", \"€€x\")", "3"),
        ("=FIND(\"\", \"abc\", 2)", "2"),
        ("=FIND(\"a\", \"abc\", 5)", "#VALUE!"),
        ("=SEARCH(\"L?O\", \"hello\")", "3"),
        ("=SEARCH(\"b*d\", \"abcd\")", "2"),
        ("=SEARCH(\"~*\", \"a*b\")", "2"),
        ("=SEARCH(\"É\", \"café\")", "4"),
        ("=SEARCH(\"z\", \"abc\")", "#VALUE!"),
        ("=TEXTJOIN(\", \", TRUE, \"a\", \"\", \"b\")", "a, b"),
        ("=TEXTJOIN(\"-\", FALSE, {1,2;3,4}, A1)", "1-2-3-4-"),
        ("=TEXTJOIN({\"+\",\"=\"}, TRUE, 1, 2, 3)", "1+2=3"),
        ("=TEXTJOIN(\",\", TRUE, 1/0)", "#DIV/0!"),
        ("=TEXTBEFORE(\"a.b.c\", \".\")", "a"),
        ("=TEXTBEFORE(\"a.b.c\", \".\", -1)", "a.b"),
        ("=TEXTBEFORE(\"a.b.c\", \".\", 3)", "#N/A"),
        ("=TEXTBEFORE(\"a.b.c\", \".\", 3, 0, 1)", "a.b.c"),
        ("=TEXTBEFORE(\"aXb\", \"x\", 1, 1)", "a"),
        ("=TEXTBEFORE(\"aXb\", \"x\")", "#N/A"),
        ("=TEXTBEFORE(\"aXb\", \"x\", 1, 0, 0, \"none\")", "none"),
        ("=TEXTBEFORE(\"abc\", \"b\", 0)", "#VALUE!"),
        ("=TEXTAFTER(\"a.b.c\", \".\")", "b.c"),
        ("=TEXTAFTER(\"a.b;c\", {\";\",\".\"}, 2)", "c"),
        ("=TEXTAFTER(\"a.b.c\", \".\", -1)", "c"),
        ("=REPT(\"ab\", 3)", "ababab"),
        ("=REPT(\"ab\", -1)", "#VALUE!"),
        ("=REPT(\"ab\", 20000000)", "#SIZE! text exceeds 33554432 bytes"),
        ("=REPT(\"\", 10^19)", ""),
        ("=REPLACE(\"abc\", 2, 10^19, \"X\")", "aX"),
        ("=EXACT(\"a\", \"A\")", "FALSE"),
        ("=EXACT(1, \"1\")", "TRUE"),
        ("=VALUE(\" 12.5% \")", "0.125"),
        ("=VALUE(\"1e3\")", "1000"),
        ("=VALUE(\"abc\")", "#VALUE!"),
        ("=VALUE(TRUE)", "#VALUE!"),
        ("=PROPER(\"hello wORLD-wide 2nd\")", "Hello World-Wide 2Nd"),
        ("=PROPER(\"élan vital\")", "Élan Vital"),
        ("=CHAR(65)", "A"),
        ("=CHAR(233)", "é"),
        ("=CHAR(256)", "#VALUE!"),
        ("=CHAR(0)", "#VALUE!"),
        ("=CODE(\"é\")", "233"),
        ("=CODE(\"\")", "#VALUE!"),
        ("=UNICHAR(8364)", "€"),
        ("=UNICHAR(55296)", "#VALUE!"),  # a surrogate
        ("=UNICHAR(1114112)", "#VALUE!"),
        ("=UNICODE(\"😀x\")", "128512"),
        ("=LEN(CLEAN(\"a\" & CHAR(9) & CHAR(10) & \"b\"))", "2"),
    ],
)
def test_text(sheet, formula, want):
    assert value_of(sheet, formula, A1=None) == want


@pytest.mark.parametrize(
    "formula, want",
    [
        ("=TEXTSPLIT(\"a,b;c\", \",\", \";\")", [["a", "b"], ["c", "#N/A"]]),
        ("=TEXTSPLIT(\"a,,b\", \",\")", [["a", "", "b"]]),
        ("=TEXTSPLIT(\"a,,b\", \",\", , TRUE)", None),  # an omitted argument does not parse
        ("=TEXTSPLIT(\"a,,b\", \",\", \";\", TRUE)", [["a", "b"]]),
        ("=TEXTSPLIT(\"aXbxc\", \"x\", \";\", FALSE, 1)", [["a", "b", "c"]]),
        ("=TEXTSPLIT(\"1-2 3\", {\"-\",\" \"})", [["1", "2", "3"]]),
        ("=TEXTSPLIT(\"a;b,c\", \",\", \";\", FALSE, 0, \"\")", [["a", ""], ["b", "c"]]),
        ("=LEFT({\"abc\",\"de\"}, {1;2})", [["a", "d"], ["ab", "de"]]),
    ],
)
def test_text_arrays(sheet, formula, want):
    if want is None:
        assert value_of(sheet, formula).startswith("Unexpected token")
    else:
        assert array_of(sheet, formula) == want
