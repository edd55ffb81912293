"""The standard functions pack as a whole: Sheet.register_standard, the catalog, editor help,
volatility, and a sheet that never installs the pack."""

import pickle

import pytest

from standard_support import Sheet, requires_pack, standard_sheet, value_of

pytestmark = requires_pack


@pytest.fixture
def sheet():
    return standard_sheet()


def test_registering_twice_fails_on_the_first_name_and_keeps_the_first_install(sheet):
    with pytest.raises(ValueError, match="^custom function name collides with existing: AND$"):
        sheet.register_standard()
    assert value_of(sheet, "=AND(1, 1)") == "TRUE"
    with pytest.raises(TypeError, match=r"^register_standard\(\) takes at most 0 arguments \(1 given\)$"):
        sheet.register_standard(1)


def test_a_sheet_without_the_pack_is_unchanged():
    plain = Sheet()
    assert value_of(plain, "=VLOOKUP(1, A1:B2, 2)") == "#NAME?"
    assert value_of(plain, "=IFERROR(1/0, 2)") == "#DIV/0!"
    assert [f["name"] for f in plain.list_functions()][-1] == "UNIQUE"


def test_the_saved_form_reinstalls_the_pack(sheet):
    sheet.set_cells([("A1", '=XLOOKUP(2, {1;2}, {"a";"b"})')])
    saved = sheet.to_dict()
    assert saved["packs"] == ["standard"]
    copy = Sheet()
    copy.load_dict(saved)
    assert copy.get("A1") == "b"


def test_num_errors_survive_typed_reads_and_the_saved_form():
    s = Sheet()
    s.register_standard()
    s.set_cells([("A1", "=#NUM!"), ("A2", "=SQRT(-1)"), ("A3", "=ISERROR(A1:A2)"),
                 ("A5", "=IFERROR(A2, 0)")])
    for sheet in (s, pickle.loads(pickle.dumps(s))):
        copy = Sheet()
        copy.load_dict(sheet.to_dict())
        for t in (sheet, copy):
            assert [t.get_typed(c) for c in ("A1", "A2", "A3", "A4", "A5")] == [
                "#NUM!", "#NUM!", True, True, 0]
            assert t.get("A1") == t.get("A2") == "#NUM!"


def test_registering_does_not_recalculate(sheet):
    plain = Sheet()
    plain.set_cells([("A1", "=PI()")])
    plain.register_standard()
    assert plain.get("A1") == "#NAME?"
    plain.set_cells([("B1", "1")])
    assert plain.get("A1").startswith("3.14159")


def test_every_function_is_described_and_its_examples_hold(sheet):
    infos = [f for f in sheet.list_functions() if f["category"] not in ("Custom",)][17:]
    assert len(infos) == len({f["name"] for f in infos}) > 100
    checked = 0
    for info in infos:
        assert info["description"] and info["examples"], info["name"]
        assert all(p["description"] for p in info["params"]), info["name"]
        for example in info["examples"]:
            want = example["result"]
            if want.startswith(("(", "{")):  # an explanation or an array
                continue
            got = value_of(sheet, example["formula"], A1="95")
            assert got == (want[1:-1] if want.startswith('"') else want), example["formula"]
            checked += 1
    assert checked > 90


def test_completion_and_signature_help_know_the_pack(sheet):
    items = sheet.complete("=VLO", 4)["items"]
    assert [i["label"] for i in items] == ["VLOOKUP"]
    assert items[0]["detail"] == "VLOOKUP(value, table, col, approximate?)"
    assert "Examples:" in items[0]["documentation"]
    help_ = sheet.signature_help("=XLOOKUP(1, A1:A3, ", 18)
    assert help_["function"]["name"] == "XLOOKUP"
    assert help_["active_param"] == 2
    assert Sheet().complete("=VLO", 4)["items"] == []


def test_volatile_functions_give_new_values_within_their_bounds(sheet):
    draws = set()
    for _ in range(20):
        sheet.set_cells([("A1", "=RANDBETWEEN(1, 1000000)"), ("A2", "=RAND()")])
        draws.add(sheet.get("A1"))
        assert 0 <= float(sheet.get("A2")) < 1
    assert len(draws) > 10
    sheet.set_cells([("C1", "=RANDARRAY(3, 2, 5, 7, TRUE)")])
    cells = [float(x) for row in sheet.get_array("C1") for x in row]
    assert len(cells) == 6 and set(cells) <= {5.0, 6.0, 7.0}
