"""Scenario runs of `Sheet.what_if` beyond one process: split over worker processes on this
machine (`Sheet.what_if(..., processes=N)` comes here) or over a Dask cluster
(`run_dask`), and the work of the `tabrix what-if` command.

Every worker gets the sheet once, pickled, and then computes chunks of scenarios with
`Sheet.what_if`; the rows come back in scenario order. Dask (`pip install "tabrix[scale]"`)
is optional: nothing here imports it.
"""

from __future__ import annotations

import collections
import collections.abc
import csv
import importlib
import io
import multiprocessing
import pickle
import sys
import threading
import uuid
from concurrent.futures import Future, ProcessPoolExecutor
from typing import Any, Callable, Dict, Iterator, List, Mapping, Optional, Sequence, Tuple

import tabrix

Inputs = Mapping[str, Sequence[str]]
Rows = List[List[Any]]
# Called with the number of scenarios done so far.
Progress = Callable[[int], None]


def chunk_bounds(count: int, parts: int) -> List[Tuple[int, int]]:
    """`count` scenarios cut into at most `parts` consecutive (start, stop) chunks of sizes
    that differ by one at most."""
    parts = max(1, min(parts, count))
    size, extra = divmod(count, parts)
    bounds, start = [], 0
    for i in range(parts):
        stop = start + size + (1 if i < extra else 0)
        bounds.append((start, stop))
        start = stop
    return bounds


def scenario_count(inputs: Inputs) -> int:
    """The common length of the input sequences. Raises TypeError or ValueError as
    `Sheet.what_if` does for a shape it refuses."""
    if not isinstance(inputs, collections.abc.Mapping):
        raise TypeError(f"argument 'inputs': expected a mapping of cell id -> sequence of texts, "
                        f"got '{type(inputs).__name__}'")
    if not inputs:
        raise ValueError("argument 'inputs': names no input cell")
    lengths = {cell: len(texts) for cell, texts in inputs.items()}
    first, count = next(iter(lengths.items()))
    for cell, n in lengths.items():
        if n != count:
            raise ValueError(f"argument 'inputs': {cell} has {n} texts, {first} has {count}")
    if count == 0:
        raise ValueError("argument 'inputs': the scenario list is empty")
    return count


def columns(inputs: Inputs) -> Dict[str, List[str]]:
    """The input sequences as lists, which slice cheaply whatever the sequences were."""
    return {cell: list(texts) for cell, texts in inputs.items()}


def slice_inputs(inputs: Dict[str, List[str]], start: int, stop: int) -> Dict[str, List[str]]:
    return {cell: texts[start:stop] for cell, texts in inputs.items()}


def chunk_count(count: int, workers: int) -> int:
    # A few chunks per worker balance the load and let progress show; each chunk costs one
    # round trip, so chunks stay above a few hundred scenarios.
    return max(workers, min(workers * 4, count // 256))


# ---------------------------------------------------------------------------------------------
# Worker processes on this machine

_worker_sheet: Optional[tabrix.Sheet] = None


def _init_worker(pickled: bytes) -> None:
    global _worker_sheet
    _worker_sheet = pickle.loads(pickled)


def _run_in_worker(inputs: Dict[str, List[str]], outputs: List[str], typed: bool) -> Rows:
    assert _worker_sheet is not None, "worker started without its sheet"
    return _worker_sheet.what_if(inputs, outputs, typed)


def run_processes(sheet: tabrix.Sheet, inputs: Inputs, outputs: Sequence[str], typed: bool,
                  processes: int, progress: Optional[Progress] = None) -> Rows:
    """`sheet.what_if(inputs, outputs, typed)` over `processes` worker processes, each
    started afresh ("spawn": no state of this process is inherited) with the sheet pickled
    once. The pool is shut down before this returns, also on an error or Ctrl+C."""
    count = scenario_count(inputs)
    lists, out = columns(inputs), list(outputs)
    workers = max(1, min(processes, count))
    pickled = pickle.dumps(sheet)
    pool = ProcessPoolExecutor(max_workers=workers, mp_context=multiprocessing.get_context("spawn"),
                               initializer=_init_worker, initargs=(pickled,))
    try:
        futures: List[Future[Rows]] = [
            pool.submit(_run_in_worker, slice_inputs(lists, start, stop), out, typed)
            for start, stop in chunk_bounds(count, chunk_count(count, workers))]
        return gather_in_order(iter(futures), lambda f: f.result(), progress)
    finally:
        pool.shutdown(wait=True, cancel_futures=True)


def gather_in_order(futures: Iterator[Any], result: Callable[[Any], Rows],
                    progress: Optional[Progress]) -> Rows:
    rows: Rows = []
    for f in futures:
        rows.extend(result(f))
        if progress:
            progress(len(rows))
    return rows


# ---------------------------------------------------------------------------------------------
# Dask

# What a Dask worker receives is the sheet pickled, with a token naming it: the bytes can be
# copied from worker to worker at any time, also while a chunk computes on the sheet, and each
# worker process unpickles a sheet once. Its threads share that sheet, and what_if borrows a
# sheet exclusively, so the chunks of one sheet take turns.
Shipped = Tuple[str, bytes]
_KEPT_SHEETS = 8
_worker_sheets: "collections.OrderedDict[str, Tuple[tabrix.Sheet, threading.Lock]]" = (
    collections.OrderedDict())
_worker_sheets_guard = threading.Lock()


def ship(sheet: tabrix.Sheet) -> Shipped:
    """The sheet as workers receive it: a fresh token and the pickled sheet."""
    return uuid.uuid4().hex, pickle.dumps(sheet)


def _worker_sheet_of(shipped: Shipped) -> Tuple[tabrix.Sheet, threading.Lock]:
    token, pickled = shipped
    with _worker_sheets_guard:
        kept = _worker_sheets.get(token)
        if kept is None:
            kept = _worker_sheets[token] = (pickle.loads(pickled), threading.Lock())
            while len(_worker_sheets) > _KEPT_SHEETS:
                _worker_sheets.popitem(last=False)
        _worker_sheets.move_to_end(token)
        return kept


def run_chunk(shipped: Shipped, inputs: Dict[str, List[str]], outputs: List[str],
              typed: bool = False) -> Rows:
    """One chunk of scenarios on a worker's copy of a shipped sheet."""
    sheet, lock = _worker_sheet_of(shipped)
    with lock:
        return sheet.what_if(inputs, outputs, typed)


def run_dask(client: Any, sheet: tabrix.Sheet, inputs: Inputs, outputs: Sequence[str],
             typed: bool = False, chunks: Optional[int] = None,
             progress: Optional[Progress] = None) -> Rows:
    """`sheet.what_if(inputs, outputs, typed)` on the workers of a `distributed.Client`:
    the sheet is scattered to every worker once (`ship`), chunks of scenarios are mapped
    over it with `run_chunk`, and the rows are gathered in scenario order. `chunks` defaults
    to four per worker thread.

    The shape of `inputs` is checked here; a cell id or text the workers refuse raises its
    ValueError or TypeError from the first chunk that meets it."""
    count = scenario_count(inputs)
    if chunks is None:
        threads = sum(client.nthreads().values()) or 1
        chunks = chunk_count(count, threads)
    lists = columns(inputs)
    [remote] = client.scatter([ship(sheet)], broadcast=True, hash=False)
    bounds = chunk_bounds(count, chunks)
    futures = client.map(run_chunk, [remote] * len(bounds),
                         [slice_inputs(lists, start, stop) for start, stop in bounds],
                         outputs=list(outputs), typed=typed, pure=False)
    try:
        return gather_in_order(iter(futures), lambda f: f.result(), progress)
    finally:
        client.cancel(futures + [remote])


# ---------------------------------------------------------------------------------------------
# The `tabrix what-if` command


def read_scenarios(text: str, delimiter: str) -> Tuple[List[str], Dict[str, List[str]]]:
    """The input cells of a scenario table (its header row) and their texts, one scenario per
    later row. Raises ValueError naming the line of a row with the wrong number of fields."""
    rows = csv.reader(io.StringIO(text, newline=""), delimiter=delimiter, strict=True)
    header = next(rows, None)
    if not header or header == [""]:
        raise ValueError("the scenario table has no header row of input cells")
    cells = [c.strip() for c in header]
    columns: List[List[str]] = [[] for _ in cells]
    for fields in rows:
        if not fields:
            continue  # a blank line
        if len(fields) != len(cells):
            raise ValueError(f"line {rows.line_num}: {len(fields)} fields, the header has "
                             f"{len(cells)}")
        for column, field in zip(columns, fields):
            column.append(field)
    if len(set(cells)) != len(cells):
        raise ValueError("the header names an input cell twice")
    return cells, dict(zip(cells, columns))


def split_outputs(options: Sequence[str]) -> List[str]:
    """Output cells given as separate words or separated by commas."""
    return [cell.strip() for option in options for cell in option.split(",") if cell.strip()]


class ProgressBar:
    """A one-line bar on standard error; draws nothing unless that is a terminal."""

    def __init__(self, total: int, stream: Any = None) -> None:
        self.total = total
        self.stream = stream if stream is not None else sys.stderr
        self.shown = self.stream.isatty()

    def __call__(self, done: int) -> None:
        if not self.shown:
            return
        width = 30
        filled = width * done // self.total
        self.stream.write(f"\r[{'#' * filled}{'.' * (width - filled)}] {done}/{self.total}")
        if done >= self.total:
            self.stream.write("\n")
        self.stream.flush()


def run_local(sheet: tabrix.Sheet, inputs: Inputs, outputs: Sequence[str],
              progress: Optional[Progress]) -> Rows:
    """what_if in this process, in chunks when a progress bar shows them."""
    count = scenario_count(inputs)
    if progress is None:
        return sheet.what_if(inputs, list(outputs))
    lists = columns(inputs)
    bounds = chunk_bounds(count, max(1, count // 1000))
    return gather_in_order(iter(bounds), lambda b: sheet.what_if(
        slice_inputs(lists, b[0], b[1]), list(outputs)), progress)


def what_if_table(sheet: tabrix.Sheet, text: str, delimiter: str, outputs: Sequence[str],
                  processes: int = 1, scheduler: Optional[str] = None,
                  progress_stream: Any = None) -> str:
    """The results of a scenario table as CSV: its input columns, then one column per output
    cell. `scheduler` is the address of a Dask scheduler to run on. Raises ValueError or
    TypeError for a table or cells what_if refuses."""
    cells, inputs = read_scenarios(text, delimiter)
    out = split_outputs(outputs)
    count = scenario_count(inputs)
    bar = ProgressBar(count, progress_stream)
    progress = bar if bar.shown else None
    if processes < 1:
        raise ValueError("--processes must be at least 1")
    if scheduler:
        try:
            distributed = importlib.import_module("distributed")
        except ImportError:
            raise ValueError("--scheduler needs Dask: pip install 'tabrix[scale]'") from None
        try:
            client = distributed.Client(scheduler, timeout=30)
        except (OSError, TimeoutError) as e:
            raise ValueError(f"cannot reach the scheduler at {scheduler}: {e}") from None
        with client:
            rows = run_dask(client, sheet, inputs, out, progress=progress)
    elif processes > 1:
        rows = run_processes(sheet, inputs, out, False, processes, progress)
    else:
        rows = run_local(sheet, inputs, out, progress)
    result = io.StringIO()
    writer = csv.writer(result, lineterminator="\n")
    writer.writerow(cells + out)
    for i, row in enumerate(rows):
        writer.writerow([inputs[c][i] for c in cells] + ["" if v is None else v for v in row])
    return result.getvalue()
