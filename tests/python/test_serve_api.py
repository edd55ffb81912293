"""`tabrix serve`'s web API through Starlette's test client: what it refuses (token, Host,
Origin, body size, malformed requests), the edits with undo and redo, the blocks the grid
reads, the formula editor's answers, and saving to the one file it was started on."""
import csv
import io
import json
import os
import socket
import stat

import pytest

pytest.importorskip("starlette")
pytest.importorskip("httpx2")

from starlette.testclient import TestClient  # noqa: E402

import tabrix_cli  # noqa: E402
import tabrix_serve  # noqa: E402
from tabrix_serve.app import MAX_BODY, create_app  # noqa: E402

TOKEN = "t0ken-for-tests"
HOST = "127.0.0.1"
PORT = 8765
BASE = f"http://{HOST}:{PORT}"
AUTH = {"X-Tabrix-Token": TOKEN}

SHEET_CSV = "1,=A1*10\n2,=A2*10\n3,=SUM(A1:A3)\n"


def client_for(doc):
    return TestClient(create_app(doc, TOKEN, tabrix_serve.allowed_hosts(HOST), PORT), base_url=BASE)


@pytest.fixture
def csv_file(tmp_path):
    path = tmp_path / "sheet.csv"
    path.write_text(SHEET_CSV)
    return path


@pytest.fixture
def api(csv_file):
    with client_for(tabrix_serve.Document(str(csv_file))) as client:
        yield client


def values(client, row=0, col=0, rows=10, cols=5):
    """{cell id: text shown} of a block, read through the API."""
    r = client.get("/api/cells", params={"row": row, "col": col, "rows": rows, "cols": cols}, headers=AUTH)
    assert r.status_code == 200, r.text
    return {tabrix_serve.document.tabrix.cell_id(e[0], e[1]): e[2] for e in r.json()["cells"]}


def inputs(client, **block):
    r = client.get("/api/cells", params={"row": 0, "col": 0, "rows": 10, "cols": 5, **block}, headers=AUTH)
    return {tabrix_serve.document.tabrix.cell_id(e[0], e[1]): e[4] or e[2] for e in r.json()["cells"]}


def post(client, path, body, **kw):
    return client.post(path, json=body, headers={**AUTH, **kw.pop("headers", {})}, **kw)


# ---------------------------------------------------------------------------------------------
# Refused requests


# (what is wrong, method, path, extra headers, query token, body bytes or None, expected status)
REFUSED = [
    ("no token", "GET", "/api/state", {}, None, None, 403),
    ("no token on the page", "GET", "/", {}, None, None, 403),
    ("no token on the scripts", "GET", "/static/app.js", {}, None, None, 403),
    ("wrong token", "GET", "/api/state", {"X-Tabrix-Token": "x" * len(TOKEN)}, None, None, 403),
    ("wrong token in the URL", "GET", "/", {}, TOKEN + "x", None, 403),
    ("prefix of the token", "GET", "/api/state", {"X-Tabrix-Token": TOKEN[:-1]}, None, None, 403),
    ("empty token", "GET", "/api/state", {}, "", None, 403),
    ("rebinding: a foreign Host", "GET", "/api/state", {**AUTH, "Host": "evil.example:8765"}, None, None, 400),
    ("a page of another site", "POST", "/api/cells", {**AUTH, "Origin": "http://evil.example"}, None,
     b'{"changes": [["A1", "9"]]}', 403),
    ("the right host on another port", "POST", "/api/cells", {**AUTH, "Origin": "http://127.0.0.1:9999"},
     None, b'{"changes": [["A1", "9"]]}', 403),
    ("oversized body", "POST", "/api/cells", AUTH, None, b"[" + b" " * MAX_BODY + b"]", 413),
    ("Content-Length past the limit", "POST", "/api/editor", {**AUTH, "Content-Length": str(MAX_BODY + 1)},
     None, b"{}", 413),
    ("not JSON", "POST", "/api/cells", AUTH, None, b"{changes", 400),
    ("not an object", "POST", "/api/cells", AUTH, None, b"[1]", 400),
    ("changes not pairs", "POST", "/api/cells", AUTH, None, b'{"changes": [["A1"]]}', 400),
    ("a cell that is no cell id", "POST", "/api/cells", AUTH, None, b'{"changes": [["1A", "9"]]}', 400),
    ("an unknown edit", "POST", "/api/edit", AUTH, None, b'{"op": "rm -rf", "at": 1, "count": 1}', 400),
    ("a negative row", "POST", "/api/edit", AUTH, None, b'{"op": "insert_rows", "at": -1, "count": 1}', 400),
    ("a block too large", "GET", "/api/cells?row=0&col=0&rows=100000&cols=50", AUTH, None, None, 400),
    ("a block without numbers", "GET", "/api/cells?row=a", AUTH, None, None, 400),
    ("a file that is not served", "GET", "/static/../app.py", AUTH, None, None, 404),
    ("a path outside the front end", "GET", "/static/index.html.bak", AUTH, None, None, 404),
]


@pytest.mark.parametrize("why, method, path, headers, token, body, status", REFUSED, ids=[c[0] for c in REFUSED])
def test_refused_requests_change_nothing(api, csv_file, why, method, path, headers, token, body, status):
    params = {} if token is None else {"token": token}
    r = api.request(method, path, headers=headers, params=params, content=body)
    assert r.status_code == status, r.text
    assert "access-control-allow-origin" not in r.headers
    assert values(api)["A1"] == "1"
    assert api.get("/api/state", headers=AUTH).json()["version"] == 0
    assert csv_file.read_text() == SHEET_CSV


def test_a_body_streamed_without_length_is_cut_at_the_limit(api):
    def chunks():
        for _ in range(MAX_BODY // 65536 + 2):
            yield b" " * 65536
    r = api.post("/api/cells", content=chunks(), headers=AUTH)
    assert r.status_code == 413


def test_the_token_opens_the_page_and_its_files(api):
    page = api.get("/", params={"token": TOKEN})
    assert page.status_code == 200
    assert f'content="{TOKEN}"' in page.text and "tabrix" in page.text
    for name, kind in [("app.js", "javascript"), ("app.css", "css")]:
        r = api.get(f"/static/{name}", params={"token": TOKEN})
        assert r.status_code == 200 and kind in r.headers["content-type"]
    # localhost names the same server; a preflight gets no CORS answer.
    assert api.get("/api/state", headers={**AUTH, "Host": f"localhost:{PORT}"}).status_code == 200
    r = api.options("/api/cells", headers={"Origin": "http://evil.example",
                                            "Access-Control-Request-Method": "POST"})
    assert r.status_code >= 400 and "access-control-allow-origin" not in r.headers


@pytest.mark.parametrize("host, loopback", [
    ("127.0.0.1", True), ("127.1.2.3", True), ("localhost", True), ("::1", True), ("[::1]", True),
    ("0.0.0.0", False), ("192.168.1.5", False), ("example.com", False), ("::", False),
])
def test_loopback_hosts(host, loopback):
    assert tabrix_serve.is_loopback(host) is loopback
    assert host.strip("[]") in tabrix_serve.allowed_hosts(host)
    assert "evil.example" not in tabrix_serve.allowed_hosts(host)


# ---------------------------------------------------------------------------------------------
# Edits


def test_cells_edit_undo_and_redo(api):
    assert values(api) == {"A1": "1", "B1": "10", "A2": "2", "B2": "20", "A3": "3", "B3": "6"}
    state = post(api, "/api/cells", {"changes": [["A1", "5"], ["C1", "=SUM(B1:B3)"]]}).json()
    assert state["version"] == 1 and state["can_undo"] and not state["can_redo"]
    assert values(api)["C1"] == "80"
    assert post(api, "/api/undo", {}).json()["can_redo"]
    assert "C1" not in values(api) and values(api)["A1"] == "1"
    post(api, "/api/redo", {})
    assert values(api)["C1"] == "80"
    # Nothing more to redo: the answer says so and nothing changes.
    r = post(api, "/api/redo", {}).json()
    assert r["changed"] is False and r["version"] == 3
    # The grid grows past the sheet's last cell.
    assert (r["rows"], r["cols"]) == (100_000, 52)
    r = post(api, "/api/cells", {"changes": [["BZ150000", "far"]]}).json()
    assert (r["rows"], r["cols"]) == (151_000, 88)
    post(api, "/api/undo", {})
    # A new edit after an undo drops what could have been redone.
    post(api, "/api/undo", {})
    assert post(api, "/api/cells", {"changes": [["E1", "x"]]}).json()["can_redo"] is False


@pytest.mark.parametrize("depth, inputs, kept", [(100, 2_000_000, 4), (2, 2_000_000, 2), (100, 5, 2), (100, 1, 1)])
def test_undo_is_bounded_in_edits_and_inputs(monkeypatch, tmp_path, depth, inputs, kept):
    monkeypatch.setattr(tabrix_serve.document, "UNDO_DEPTH", depth)
    monkeypatch.setattr(tabrix_serve.document, "UNDO_INPUTS", inputs)
    doc = tabrix_serve.Document()
    for n in range(1, 5):  # the sheets before the edits hold 0, 1, 2 and 3 inputs
        doc.set_cells([(f"A{n}", str(n))])
    assert sum(doc.undo() for _ in range(5)) == kept
    assert len(doc.sheet.inputs()) == 4 - kept


def test_a_change_to_the_same_input_is_no_edit(api):
    state = post(api, "/api/cells", {"changes": [["A1", "1"], ["C5", ""]]}).json()
    assert state["version"] == 0 and not state["can_undo"]
    state = post(api, "/api/cells", {"changes": [["A1", "1"], ["A2", "7"]]}).json()
    assert state["version"] == 1
    post(api, "/api/undo", {})
    assert values(api)["A2"] == "2"


def test_a_cycle_is_refused_and_the_cells_keep_their_values(api):
    post(api, "/api/cells", {"changes": [["C1", "7"]]})
    r = post(api, "/api/cells", {"changes": [["C1", "=D1"], ["D1", "=C1"]]})
    assert r.status_code == 400
    assert r.json()["error"].startswith("#CIRCULAR! Cycle detected involving:")
    assert inputs(api)["C1"] == "7" and "D1" not in inputs(api)
    # The refused edit is not on the undo stack: undo takes back the one before it.
    post(api, "/api/undo", {})
    assert "C1" not in values(api)


def test_structural_edits_and_copy_rewrite_references(api):
    # A row above A2: the references below follow, the values stay.
    r = post(api, "/api/edit", {"op": "insert_rows", "at": 2, "count": 1}).json()
    assert r["summary"]["cells_moved"] == 4
    assert inputs(api)["B3"] == "=A3*10" and inputs(api)["B4"] == "=SUM(A1:A4)"
    assert values(api)["B4"] == "6" and "A2" not in values(api)
    post(api, "/api/edit", {"op": "delete_cols", "at": 1, "count": 1})
    assert inputs(api)["A1"] == "=#REF!*10" and values(api)["A1"] == "#REF!"
    post(api, "/api/undo", {})
    post(api, "/api/copy", {"source": "B1:B3", "target": "C1"})
    assert [inputs(api)[c] for c in ("C1", "C3")] == ["=B1*10", "=B3*10"]
    assert values(api)["C3"] == "200"
    r = post(api, "/api/copy", {"source": "nowhere", "target": "C1"})
    assert r.status_code == 400 and r.json()["error"]


def test_a_block_reports_spills_pins_and_kinds(tmp_path):
    doc = tabrix_serve.Document(str(tmp_path / "new.json"))
    doc.sheet.set_cells([("A1", "=SEQUENCE(3, 2)"), ("D1", "=1/0"), ("D2", "TRUE"), ("D3", "x")])
    doc.sheet.pin_value("F2", [["p", "q"]])
    block = doc.block(1, 1, 3, 10)
    # The spill, and the pinned array that spills like one.
    assert block["spills"] == [[0, 0, 3, 2], [1, 5, 1, 2]]
    assert block["pins"] == [[1, 5]]
    cells = {tabrix_serve.document.tabrix.cell_id(e[0], e[1]): e[2:] for e in block["cells"]}
    assert cells["B2"] == ["4", "number", None]
    assert cells["D2"] == ["TRUE", "boolean", None]
    assert cells["D3"] == ["x", "string", None]
    assert cells["F2"] == ["p", "string", None] and cells["G2"][0] == "q"
    assert "A1" not in cells  # outside the block
    assert doc.block(0, 3, 1, 1)["cells"] == [[0, 3, "#DIV/0!", "error", "=1/0"]]


def test_the_editor_answers_for_the_formula_being_typed(api):
    r = post(api, "/api/editor", {"formula": "=SU", "cursor": 3}).json()
    assert "SUM" in [i["label"] for i in r["completion"]["items"]]
    r = post(api, "/api/editor", {"formula": "=ROUND(A1:B2, ", "cursor": 14}).json()
    assert r["signature"]["function"]["name"] == "ROUND" and r["signature"]["active_param"] == 1
    assert [(x["text"], x["cells"]) for x in r["refs"]] == [("A1:B2", ["A1", "B1", "A2", "B2"])]
    assert [t["kind"] for t in r["tokens"]][:3] == ["function", "paren", "range"]
    # A text that is no formula gets nothing to show; a cursor past the end is clamped.
    assert post(api, "/api/editor", {"formula": "hello", "cursor": 2}).json() == {
        "tokens": [], "refs": [], "completion": None, "signature": None}
    assert post(api, "/api/editor", {"formula": "=SU", "cursor": 99}).status_code == 200


# ---------------------------------------------------------------------------------------------
# Saving


def test_save_writes_its_own_file_in_its_format(api, csv_file):
    os.chmod(csv_file, 0o640)
    post(api, "/api/cells", {"changes": [["C2", 'say "hi", twice'], ["A1", "4"]]})
    r = post(api, "/api/save", {})
    assert r.status_code == 200 and r.json()["saved"] == "sheet.csv"
    rows = list(csv.reader(io.StringIO(csv_file.read_text())))
    assert rows == [["4", "=A1*10", ""], ["2", "=A2*10", 'say "hi", twice'], ["3", "=SUM(A1:A3)", ""]]
    assert stat.S_IMODE(os.stat(csv_file).st_mode) == 0o640
    # Only the sheet's file is in its directory: no temporary file is left behind.
    assert sorted(os.listdir(csv_file.parent)) == ["sheet.csv"]
    # Opened again, it is the sheet that was saved.
    again = tabrix_serve.Document(str(csv_file))
    assert again.sheet.get("B1") == "40" and again.sheet.get("C2") == 'say "hi", twice'


def test_a_json_file_keeps_names_and_pins(tmp_path):
    path = tmp_path / "book.json"
    doc = tabrix_serve.Document(str(path), names=["RATE=0.5"])
    assert not path.exists() and doc.state()["can_save"]
    doc.set_cells([("A1", "=10*RATE")])
    doc.sheet.pin_value("B1", [["kept"]])
    doc.save()
    again = tabrix_serve.Document(str(path))
    assert again.sheet.get("A1") == "5" and again.sheet.is_pinned("B1")
    assert json.loads(path.read_text())["names"] == [["RATE", "0.5"]]


def test_a_sheet_without_file_cannot_be_saved():
    with client_for(tabrix_serve.Document()) as client:
        assert client.get("/api/state", headers=AUTH).json()["can_save"] is False
        r = post(client, "/api/save", {})
        assert r.status_code == 400 and "without a file" in r.json()["error"]


def test_a_new_tsv_file_is_written_with_tabs(tmp_path):
    path = tmp_path / "new.tsv"
    doc = tabrix_serve.Document(str(path))
    doc.set_cells([("A1", "a,b"), ("B2", "=1+1")])
    doc.save()
    assert path.read_text() == "a,b\t\n\t=1+1\n"


@pytest.mark.parametrize("content, message", [
    ('{"version": 2, "inputs": []}', "version: unknown version 2"),
    ('{"A1": [1]}', "missing key `version`"),
    ("{not json", "not valid JSON"),
    (b"\xff\xfe", "not UTF-8"),
])
def test_an_unreadable_file_is_refused_and_left_alone(tmp_path, content, message):
    # Opening it anyway would let a save write an empty sheet over it.
    path = tmp_path / "kept.json"
    path.write_bytes(content if isinstance(content, bytes) else content.encode())
    with pytest.raises(tabrix_cli.Failure, match=message):
        tabrix_serve.Document(str(path))


def test_a_file_with_a_cycle_opens_and_says_so(tmp_path):
    path = tmp_path / "loop.csv"
    path.write_text("=B1,=A1\n")
    doc = tabrix_serve.Document(str(path))
    assert doc.state()["message"].startswith("#CIRCULAR!")


# ---------------------------------------------------------------------------------------------
# The command


def test_the_command_says_how_to_install_what_is_missing(monkeypatch, capsys):
    monkeypatch.setitem(__import__("sys").modules, "uvicorn", None)
    assert tabrix_cli.main(["serve", "--no-browser"]) == 1
    err = capsys.readouterr().err
    assert "pip install 'tabrix[serve]'" in err and "uvicorn" in err


def test_the_command_warns_when_others_can_reach_it(monkeypatch, capsys):
    served = []

    class Quiet(tabrix_serve.Server):
        def serve_forever(self):
            served.append(self.url)
            self.sock.close()

    monkeypatch.setattr(tabrix_serve, "Server", Quiet)
    assert tabrix_cli.main(["serve", "--no-browser", "--host", "0.0.0.0", "--port", "0"]) == 0
    out, err = capsys.readouterr()
    assert "warning: serving on 0.0.0.0" in err
    assert served[0] in out and "token=" in served[0]
    assert tabrix_cli.main(["serve", "--no-browser", "--port", "0"]) == 0
    assert "warning" not in capsys.readouterr().err
    # A port that is taken: one line, status 1.
    with socket.socket() as taken:
        taken.bind(("127.0.0.1", 0))
        taken.listen()
        port = str(taken.getsockname()[1])
        assert tabrix_cli.main(["serve", "--no-browser", "--port", port]) == 1
    assert f"cannot listen on 127.0.0.1:{port}" in capsys.readouterr().err
