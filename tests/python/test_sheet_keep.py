"""Keeping a sheet: reading inputs back, the saved form, pickle and copy, and the structural
edits in place.

Random sheets come from the stateful driver. Round trips must give the same inputs, names,
pins and values; the edits must agree with a model that applies the module's rewriters by
hand to the saved form and loads the result into a fresh sheet.
"""
import copy
import json
import math
import os
import pickle

import pytest

import tabrix
from tabrix import Sheet
from test_stateful import Driver, twice


def random_sheet(seed, steps=60):
    driver = Driver(seed)
    for _ in range(steps):
        driver.step()
    return driver


def fresh_like(driver):
    """A new sheet with the driver's custom function (packs come from the saved form)."""
    s = Sheet()
    s.register_function("TWICE", twice)
    return s


def text(form):
    """The saved form as JSON text, so that NaN payloads compare equal."""
    return json.dumps(form)


def values(s):
    return json.dumps(sorted(s.get_all_typed().items()))


# ---- Reading inputs back ----


def test_get_input_and_inputs_follow_what_was_stored():
    s = Sheet()
    s.set_cells([("B1", "=A1+1"), ("A1", " 5"), ("a1", "x")])
    s.set_cells_typed([("C1", {"kind": "number", "value": 2}), ("A1", {"kind": "string", "value": "=1"}),
                       ("D1", {"kind": "custom", "type_tag": "t", "data": "d"}),
                       ("E1", {"kind": "boolean", "value": False}), ("a1", {"kind": "empty"})])
    assert s.get_input("B1") == "=A1+1"
    assert s.get_input("A1") == {"kind": "string", "value": "=1"}  # typed now, same place
    assert s.get_input("Z1") is None and s.get_input("a1") is None
    assert list(s.inputs().items()) == [
        ("B1", "=A1+1"),
        ("A1", {"kind": "string", "value": "=1"}),
        ("C1", {"kind": "number", "value": 2.0}),
        ("D1", {"kind": "custom", "type_tag": "t", "data": "d"}),
        ("E1", {"kind": "boolean", "value": False}),
    ]
    s.set_cells([("A1", "7")])  # a raw write ends the typed status
    assert s.get_input("A1") == "7"


# ---- Round trips over random sheets ----


def loading(load, driver):
    """Runs a load; a cycle among the loaded cells is reported, and only when there is one."""
    try:
        load()
    except ValueError as e:
        assert driver.cycle is not None and str(e).startswith("#CIRCULAR! Cycle detected involving: ")


def round_trips():
    def by_dict(s, d):
        t = fresh_like(d)
        loading(lambda: t.load_dict(s.to_dict()), d)
        return t

    def by_file(s, d, tmp_path):
        path = tmp_path / "sheet.json"
        s.save(path)
        t = fresh_like(d)
        loading(lambda: t.load(str(path)), d)
        return t

    return {
        "load_dict": lambda s, d, p: by_dict(s, d),
        "save_load": by_file,
        "pickle": lambda s, d, p: pickle.loads(pickle.dumps(s)),
        "copy": lambda s, d, p: copy.copy(s),
        "deepcopy": lambda s, d, p: copy.deepcopy(s),
    }


@pytest.mark.parametrize("how", list(round_trips()))
@pytest.mark.parametrize("seed", range(12))
def test_round_trips_keep_inputs_names_pins_and_values(seed, how, tmp_path):
    driver = random_sheet(seed)
    s = driver.sheet
    again = round_trips()[how](s, driver, tmp_path)
    assert text(again.to_dict()) == text(s.to_dict())
    assert again.pinned_cells() == s.pinned_cells()
    assert [f["name"] for f in again.list_functions()] == [f["name"] for f in s.list_functions()]
    if driver.cycle is None:  # after a cycle the values carry history a new sheet lacks
        assert values(again) == values(s)
    again.pin_value("Z99", [["other"]])  # the two sheets are independent
    assert not s.is_pinned("Z99")


def test_saved_form_shape():
    s = Sheet()
    s.register_url()
    s.set_cells([("B1", "=rate*2"), ("A1", "x")])
    s.set_cells_typed([("C1", {"kind": "number", "value": float("inf")})])
    s.set_name("rate", "0.5")
    s.pin_value("D4", [["a", "b"]])
    assert s.to_dict() == {
        "version": 1,
        "inputs": [["B1", "=rate*2"], ["A1", "x"], ["C1", {"kind": "number", "value": "Infinity"}]],
        "names": [["RATE", "0.5"]],
        "pins": [["D4", [["a", "b"]]]],
        "packs": ["url"],
    }
    t = Sheet()
    t.load_dict(json.loads(json.dumps(s.to_dict())))
    assert t.get("B1") == "1" and t.get("E4") == "b" and t.get_typed("C1") == float("inf")
    assert t.list_functions() == s.list_functions()  # the URL pack was installed


def test_load_replaces_everything_and_recalculates_once():
    s = Sheet()
    s.set_cells([("A1", "=SEQUENCE(3)"), ("Z9", "old")])
    s.set_name("OLD", "1")
    s.pin_value("C1", [["p"]])
    calls = []
    s.register_function("COUNTED", lambda args: calls.append(1) or 1)
    s.load_dict({"version": 1, "inputs": [["B1", "=COUNTED()"]], "names": [], "pins": [], "packs": []})
    assert s.get_all() == {"B1": "1"} and s.names() == {} and s.pinned_cells() == []
    assert calls == [1]


# ---- Malformed saved forms ----

GOOD = {"version": 1, "inputs": [["A1", "1"]], "names": [["N", "2"]], "pins": [["B1", [["x"]]]], "packs": []}


def with_(**changes):
    return {**GOOD, **changes}


@pytest.mark.parametrize("form, message", [
    ([], "saved form: expected a dict, got list"),
    ({}, "saved form: missing key `version`"),
    (with_(version=2), "version: unknown version 2"),
    (with_(version="1"), "version: unknown version '1'"),
    (with_(version=True), "version: unknown version True"),
    ({k: v for k, v in GOOD.items() if k != "pins"}, "saved form: missing key `pins`"),
    (with_(extra=1), "saved form: unknown key 'extra'"),
    (with_(inputs={"A1": "1"}), "inputs: expected a list, got dict"),
    (with_(inputs=[["A1"]]), "inputs[0]: expected a pair, got list"),
    (with_(inputs=[["A1", "1"], [5, "1"]]), "inputs[1]: expected a str first, got int"),
    (with_(inputs=[["A1", {"kind": "number", "value": "x"}]]),
     "inputs[0] (A1): ValueError: number: `value` must be numeric"),
    (with_(inputs=[["A1", 5]]), "inputs[0] (A1): ValueError: payload must be a dict"),
    (with_(names=[["1abc", "1"]]), 'names[0] (1abc): Invalid name "1abc": must start with a letter or underscore'),
    (with_(names=[["SUM", "1"]]), 'names[0] (SUM): Invalid name "SUM": shadows a built-in function'),
    (with_(names=[["N", "=SUM("]]), "names[0] (N): Unexpected token: Eof ()"),
    (with_(names=[["N", 2]]), "names[0] (N): definition must be str, got int"),
    (with_(pins=[["B1", []]]), "pins[0] (B1): InvalidShape: array must have at least one row"),
    (with_(pins=[["B1", [[]]]]), "pins[0] (B1): InvalidShape: array must have at least one column"),
    (with_(pins=[["B1", [["a"], ["b", "c"]]]]), "pins[0] (B1): InvalidShape: rows must all have the same length"),
    (with_(pins=[["B1", [[1]]]]), "pins[0] (B1): each row must be a list of str"),
    (with_(pins=[["B1", "ab"]]), "pins[0] (B1): rows must be a list, got str"),
    (with_(packs=["nope"]), "packs[0]: unknown pack `nope`"),
    (with_(packs="url"), "packs: expected a list, got str"),
])
def test_malformed_forms_change_nothing(form, message):
    s = Sheet()
    s.set_cells([("A1", "=B1"), ("B1", "3")])
    s.set_name("KEEP", "1")
    before = text(s.to_dict()), s.get_all()
    with pytest.raises(ValueError) as info:
        s.load_dict(form)
    assert str(info.value) == message
    assert (text(s.to_dict()), s.get_all()) == before


def test_a_pack_that_cannot_be_installed_changes_nothing():
    s = Sheet()
    s.register_function("URL_SCHEME", lambda args: 1)  # collides with the URL pack
    before = text(s.to_dict())
    with pytest.raises(ValueError, match="^packs: url: custom function name collides"):
        s.load_dict(with_(packs=["url"]))
    assert text(s.to_dict()) == before and len(s.list_functions()) == len(Sheet().list_functions()) + 1


def test_load_of_a_missing_or_broken_file(tmp_path):
    s = Sheet()
    with pytest.raises(FileNotFoundError, match="No such file or directory"):
        s.load(tmp_path / "none.json")
    (tmp_path / "bad.json").write_text("{not json")
    with pytest.raises(ValueError, match="^Expecting property name enclosed in double quotes"):
        s.load(tmp_path / "bad.json")
    with pytest.raises(TypeError, match="^expected str, bytes or os.PathLike object, not int$"):
        s.save(5)


def test_interrupted_save_leaves_the_old_file(tmp_path, monkeypatch):
    path = tmp_path / "sheet.json"
    s = Sheet()
    s.set_cells([("A1", "1")])
    s.save(path)
    old = path.read_bytes()
    s.set_cells([("A1", "2")])

    def broken(*args, **kwargs):
        raise RuntimeError("disk full")

    monkeypatch.setattr(json, "dumps", broken)
    with pytest.raises(RuntimeError, match="disk full"):
        s.save(path)
    assert path.read_bytes() == old
    assert os.listdir(tmp_path) == ["sheet.json"]  # no temporary file left behind
    monkeypatch.undo()
    s.save(path)
    assert json.loads(path.read_text())["inputs"] == [["A1", "2"]]


# ---- The saved file: permissions, links, strict JSON ----


def saved_sheet():
    s = Sheet()
    s.set_cells([("A1", "1")])
    return s


@pytest.mark.parametrize("umask, old_mode, want", [
    (0o022, None, 0o644),  # a new file: 0666 less the umask, as open() makes it
    (0o077, None, 0o600),
    (0o002, None, 0o664),
    (0o077, 0o644, 0o644),  # an existing file keeps its mode whatever the umask
    (0o022, 0o640, 0o640),
    (0o022, 0o600, 0o600),
    (0o022, 0o755, 0o755),
])
def test_save_gives_the_mode_a_user_expects(tmp_path, umask, old_mode, want):
    path = tmp_path / "sheet.json"
    if old_mode is not None:
        path.write_text("old")
        path.chmod(old_mode)
    old_umask = os.umask(umask)
    try:
        saved_sheet().save(path)
    finally:
        os.umask(old_umask)
    assert (path.stat().st_mode & 0o7777) == want
    assert json.loads(path.read_text())["inputs"] == [["A1", "1"]]
    assert os.listdir(tmp_path) == ["sheet.json"]


@pytest.mark.parametrize("link_to", ["target.json", "sub/target.json", "ABSOLUTE", "hop.json"])
@pytest.mark.parametrize("exists", [True, False])
def test_save_writes_through_a_link_and_keeps_it(tmp_path, link_to, exists):
    (tmp_path / "sub").mkdir()
    target = tmp_path / ("sub/target.json" if link_to == "sub/target.json" else "target.json")
    if link_to == "hop.json":  # a link to a link
        (tmp_path / "hop.json").symlink_to("target.json")
    if exists:
        target.write_text("old")
        target.chmod(0o640)
    link = tmp_path / "link.json"
    link.symlink_to(str(target) if link_to == "ABSOLUTE" else link_to)
    saved_sheet().save(link)
    assert link.is_symlink() and os.readlink(link) == (str(target) if link_to == "ABSOLUTE" else link_to)
    assert json.loads(target.read_text())["inputs"] == [["A1", "1"]]
    if exists:
        assert (target.stat().st_mode & 0o7777) == 0o640
    t = Sheet()
    t.load(link)
    assert t.get("A1") == "1"
    leftovers = [p for p in tmp_path.rglob("*") if ".json." in p.name]
    assert leftovers == []  # no temporary file stays behind


def test_save_through_a_link_loop_fails_and_changes_nothing(tmp_path):
    (tmp_path / "a.json").symlink_to("b.json")
    (tmp_path / "b.json").symlink_to("a.json")
    with pytest.raises(OSError, match="Too many levels of symbolic links"):
        saved_sheet().save(tmp_path / "a.json")
    assert sorted(os.listdir(tmp_path)) == ["a.json", "b.json"]


def refuse(constant):
    raise ValueError(f"not strict JSON: {constant}")


NON_FINITE = [("A1", float("nan")), ("A2", float("inf")), ("A3", float("-inf")), ("A4", 1.5)]


def test_saved_file_is_strict_json_and_reads_back(tmp_path):
    s = Sheet()
    s.set_cells_typed([(cell, {"kind": "number", "value": x}) for cell, x in NON_FINITE])
    s.set_cells([("B1", "=A2>A4")])
    path = tmp_path / "sheet.json"
    s.save(path)
    form = json.loads(path.read_text(), parse_constant=refuse)
    assert form["inputs"][:4] == [
        ["A1", {"kind": "number", "value": "NaN"}],
        ["A2", {"kind": "number", "value": "Infinity"}],
        ["A3", {"kind": "number", "value": "-Infinity"}],
        ["A4", {"kind": "number", "value": 1.5}],
    ]
    json.dumps(s.to_dict(), allow_nan=False)  # the saved form itself is strict too
    t = Sheet()
    t.load(path)
    assert math.isnan(t.get_typed("A1"))
    assert [t.get_typed(c) for c in ("A2", "A3", "A4", "B1")] == [float("inf"), float("-inf"), 1.5, True]
    assert t.get_input("A2") == {"kind": "number", "value": float("inf")}  # payloads stay floats


def test_files_written_with_nan_tokens_still_load(tmp_path):
    path = tmp_path / "old.json"
    path.write_text('{"version": 1, "inputs": [["A1", {"kind": "number", "value": NaN}], '
                    '["A2", {"kind": "number", "value": -Infinity}]], "names": [], "pins": [], '
                    '"packs": []}')
    s = Sheet()
    s.load(path)
    assert math.isnan(s.get_typed("A1")) and s.get_typed("A2") == float("-inf")


def test_a_text_that_spells_a_number_stays_a_text():
    # Only a number payload's value reads "NaN" as the number; a typed string keeps its text.
    s = Sheet()
    s.set_cells_typed([("A1", {"kind": "string", "value": "NaN"}),
                       ("A2", {"kind": "string", "value": "Infinity"})])
    t = Sheet()
    t.load_dict(json.loads(json.dumps(s.to_dict())))
    assert t.get_input("A1") == {"kind": "string", "value": "NaN"}
    assert (t.get_typed("A1"), t.get_typed("A2")) == ("NaN", "Infinity")


# Typed inputs of every kind, each next to a formula that tells its kind apart from the
# same-looking value of another kind: a boolean is not the number 1 nor the text "TRUE".
TYPED = [
    ("A1", {"kind": "boolean", "value": True}),
    ("A2", {"kind": "boolean", "value": False}),
    ("A3", {"kind": "string", "value": "TRUE"}),
    ("A4", {"kind": "number", "value": 1}),
    ("A5", {"kind": "string", "value": "12"}),
    ("A6", {"kind": "custom", "type_tag": "t", "data": "d"}),
]
KIND_CHECKS = [("B1", "=A1=TRUE"), ("B2", "=A2=FALSE"), ("B3", "=A3=TRUE"), ("B4", '=A4&""'),
               ("B5", '=A5="12"'), ("C1", '=A1&""'), ("C2", "=A2+0")]


@pytest.mark.parametrize("how", list(round_trips()))
def test_round_trips_keep_the_kind_of_typed_values(how, tmp_path):
    s = Sheet()
    s.set_cells_typed(TYPED)
    s.set_cells(KIND_CHECKS)
    again = round_trips()[how](s, None, tmp_path)
    for cell, payload in TYPED:
        assert again.get_input(cell) == payload
        got, want = again.get_typed(cell), s.get_typed(cell)
        assert (type(got), got) == (type(want), want), cell  # True is not 1, "TRUE" not True
    assert [again.get(c) for c, _ in KIND_CHECKS] == ["TRUE", "TRUE", "FALSE", "1", "TRUE", "TRUE", "0"]


# ---- A cycle in what is loaded ----


CYCLES = [
    ([("A1", "=A1")], []),
    ([("A1", "=B1"), ("B1", "=A1"), ("C1", "=A1+1"), ("D1", "5")], []),
    ([("A10", "=A2"), ("A2", "=A10")], []),
    ([("A1", "=N+1"), ("B1", "2")], [("N", "=A1")]),  # through a name
]


@pytest.mark.parametrize("cells, names", CYCLES)
def test_loading_a_cycle_reports_it_as_set_cells_does(cells, names, tmp_path):
    s = Sheet()
    for name, definition in names:
        s.set_name(name, definition)
    with pytest.raises(ValueError) as direct:
        s.set_cells(cells)
    form = s.to_dict()
    path = tmp_path / "cycle.json"
    s.save(path)
    for load in (lambda t: t.load_dict(form), lambda t: t.load(path)):
        t = Sheet()
        with pytest.raises(ValueError) as loaded:
            load(t)
        assert (type(loaded.value), str(loaded.value)) == (type(direct.value), str(direct.value))
        assert t.to_dict() == form  # the sheet is loaded all the same
        assert t.get_all() == s.get_all()
    # A pickle reproduces the sheet as it was, cycle included, without raising.
    assert pickle.loads(pickle.dumps(s)).to_dict() == form


# ---- Pickle and copy ----


class Money:
    type_tag = "money"

    def parse_literal(self, text):
        return {"type_tag": "money", "data": text[:-4]} if text.endswith(" EUR") else None

    def display(self, value):
        return value["data"] + " EUR"


def test_pickle_carries_python_types_and_functions():
    s = Sheet()
    s.register_type(Money())
    s.register_function("TWICE", twice)
    s.set_cells([("A1", "5 EUR"), ("A2", "=TWICE(3)")])
    t = pickle.loads(pickle.dumps(s))
    assert t.get_typed("A1") == {"type_tag": "money", "data": "5"}
    assert t.get_input("A1") == "5 EUR" and t.get("A2") == "6"
    t.set_cells_typed([("B1", {"kind": "custom", "type_tag": "money", "data": "7"})])
    assert t.get_input("B1") == {"kind": "custom", "type_tag": "money", "data": "7"}
    assert t.inputs()["B1"] == t.get_input("B1")


@pytest.mark.parametrize("register, name", [
    (lambda s: s.register_function("LOCAL", lambda args: 1), "function LOCAL"),
    (lambda s: s.register_type(type("T", (), {"type_tag": "tt"})()), "type tt"),
])
def test_unpicklable_extensions_are_named(register, name):
    s = Sheet()
    register(s)
    with pytest.raises(TypeError, match=f"^cannot pickle custom {name}: "):
        pickle.dumps(s)
    copy.deepcopy(s)  # copies share the registry and need no pickling


@pytest.mark.parametrize("state, message", [
    ("x", "pickled state: expected a dict"),
    ({"sheet": GOOD}, "pickled state: expected keys `sheet`, `types` and `functions`"),
    ({"sheet": [], "types": [], "functions": []}, "saved form: expected a dict, got list"),
    ({"sheet": GOOD, "types": [], "functions": [["F"]]}, "pickled state: functions must be [name, func] pairs"),
])
def test_bad_pickled_state(state, message):
    s = Sheet()
    with pytest.raises(ValueError) as info:
        s.__setstate__(state)
    assert str(info.value) == message


def test_setstate_refuses_a_used_sheet():
    s = Sheet()
    s.set_cells([("A1", "1")])
    with pytest.raises(ValueError, match="must be new"):
        s.__setstate__({"sheet": GOOD, "types": [], "functions": []})
    assert s.get("A1") == "1"
