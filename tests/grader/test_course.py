"""A course's bookkeeping: the exit status of a class some of whose rows were not graded,
a check that ran out of time not run again, and the runner's and --one's forms."""
import json
import shutil

import pytest

from conftest import case, run_grade

# The exit status of a class whose reports were written with some row not graded.
PARTIAL = 3


@pytest.fixture(scope="module")
def graded(source_dir, tmp_path_factory):
    """One finished result folder, of a submission that needs no build (an empty folder)."""
    work = tmp_path_factory.mktemp("graded")
    (work / "classe").mkdir()
    case("fixtures", "vuota").place(work / "classe")
    run_grade("--no-sandbox", work / "classe", work / "report")
    return work / "report" / "vuota"


def unfinished(folder, state=None):
    """A result folder as a Slurm task leaves it when its job ended before its record:
    the entry's name and, when Slurm told it, the job's state."""
    folder.mkdir()
    (folder / "consegna").write_text("Mario Bianchi.zip\n", encoding="utf-8")
    if state:
        (folder / "stato-job").write_text(state + "\n", encoding="utf-8")
    return folder


@pytest.mark.parametrize("others, status", [
    ([], 0),
    (["CANCELLED"], PARTIAL),
    (["TIMEOUT"], PARTIAL),
    ([None], PARTIAL),          # a task whose state Slurm no longer tells
    (["missing"], PARTIAL),     # a result folder that is not there at all
], ids=["all-graded", "cancelled", "timed-out", "lost", "missing"])
def test_a_class_with_a_row_not_graded_exits_with_its_own_status(graded, tmp_path, others, status):
    folders = [graded]
    for i, state in enumerate(others):
        folder = tmp_path / str(i)
        folders.append(folder if state == "missing" else unfinished(folder, state))
    done = run_grade("--merge", *folders, tmp_path / "report", status=status)
    assert (tmp_path / "report" / "results.csv").is_file(), f"--merge exited {status} with no report:{done.stderr}"


def test_help_names_the_partial_status():
    done = run_grade("--help")
    assert f"{PARTIAL} " in done.stdout and "non valutata" in done.stdout, \
        f"--help does not name the exit status {PARTIAL} of a partly graded class:\n{done.stdout}"


def test_a_check_that_ran_out_of_time_is_not_run_again(box, source_dir, template_cache, tmp_path):
    # A car that hangs in every check: each check runs once, its time out, and the row says
    # so; a second run of a timed-out check would cost the class another time limit.
    lenta = case("hanging", "lenta").place(tmp_path)
    run_grade("--seed", "2026", "--one", lenta, tmp_path / "risultato", env=template_cache)
    log = (tmp_path / "risultato" / "controlli.log").read_text(encoding="utf-8")
    timed_out = [line.split()[0] for line in log.splitlines() if "tempo scaduto" in line]
    again = [line for line in log.splitlines() if line.split()[0] in timed_out and "(2)" in line]
    rec = json.loads((tmp_path / "risultato" / "record.json").read_text(encoding="utf-8"))
    assert timed_out and not again and rec["status"] == "tempo scaduto", \
        f"the checks that ran out of time ran again (status {rec['status']}):\n{log}"
