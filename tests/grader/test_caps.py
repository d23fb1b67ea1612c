"""The caps of the whole box, against the submissions that need them, and the reports'
first line, which must say truly which caps this machine gave.

The submissions are the fixtures' (submissions/fixtures/CASE, each with the row it gets
when its caps hold): four processes of 640 MiB each against the box's memory, a car that
starts processes faster than they end and a fork bomb against its processes, 640 MiB
written to /build and to /tmp against their sizes, and a CPU hog (submissions/caps/),
sixty-four threads that spin while its demonstration runs, graded beside a right car that
must still pass. They are graded as a class, two at a time, as a teacher grades them.

Where the first line names a cap as missing, the submission that needs it must show that
nothing held it (a first line that names a cap held would lie), and the test then skips,
every such test with the same one-line reason: the caps this machine could not check.
tests/vm/ runs this file as a teacher who is not root, on cgroup v2, in a virtual machine
(GRADER_EMULATED=1).
"""
import os

import pytest

from conftest import SEED, caps_not_checked, case, make_class, missing_caps, rows_by_name, run_grade

# The submission, the cap that holds it (None: one that bubblewrap itself gives, always
# there), and the column of its row that shows, where the cap is missing, that nothing
# held it: the demonstration then writes what it got past the cap, and its transcript
# differs from the teacher's.
CASES = [
    ("memoria-in-quattro", "memoria del box", "trascrizione"),
    ("tanti-processi", "processi del box", "trascrizione"),
    ("fork-senza-fine", "processi del box", None),
    ("riempie-build", "spazio di /build", "trascrizione"),
    ("riempie-tmp", None, None),
    ("consuma-cpu", "CPU del box", None),
]
# The words of the note that says a cap held a box.
NOTED = {"memoria del box": "limite di memoria", "processi del box": "processi",
         "spazio di /build": "riempito /build", "CPU del box": "CPU"}
# Where each lives: the CPU hog is no fixture of the class runs.
PARTS = {"consuma-cpu": "caps"}
# Set by tests/vm/ in its virtual machine, which qemu emulates some twenty times slower.
EMULATED = os.environ.get("GRADER_EMULATED") == "1"
# There, tanti-processi starts its processes too slowly to have 128 at once within a
# check's seconds: the fork bomb alone meets the process cap.
if EMULATED:
    CASES = [c for c in CASES if c[0] != "tanti-processi"]
# The right car graded beside the CPU hog.
BESIDE = "progetto"


@pytest.fixture(scope="module")
def graded(box, source_dir, template_cache, tmp_path_factory):
    run = tmp_path_factory.mktemp("caps")
    chosen = [case(PARTS.get(name, "fixtures"), name) for name, _, _ in CASES]
    chosen.append(case("fixtures", BESIDE))
    submissions = make_class("fixtures", run / "consegne", run / "fuori",
                             [c for c in chosen if c.name not in PARTS])
    for c in chosen:
        if c.name in PARTS:
            c.place(submissions)
    run_grade("-j", "2", "--seed", SEED, submissions, run / "report", env=template_cache)
    return {"missing": missing_caps(run / "report"),
            "rows": rows_by_name(run / "report" / "results.csv"),
            "cases": {c.name: c for c in chosen}}


def _row(graded, name):
    c = graded["cases"][name]
    got = graded["rows"].get(c.shown_name)
    assert got is not None, f"{name}: no row in results.csv"
    return c.row, got


def _without_disks(note):
    return " — ".join(part for part in note.split(" — ") if not part.startswith("il box ha riempito"))


@pytest.mark.parametrize("name, cap, shows", CASES, ids=[c[0] for c in CASES])
def test_the_cap_holds_or_the_first_line_names_it_missing(graded, name, cap, shows):
    want, got = _row(graded, name)
    missing = graded["missing"]
    if cap in missing:
        if shows is not None:
            assert got[shows] != want[shows], (
                f"{name}: the first line names '{cap}' as missing, yet something held the "
                f"submission as the cap does: {got}")
        assert NOTED[cap] not in got["nota"], (
            f"{name}: the first line names '{cap}' as missing, yet the note says it held: {got}")
        pytest.skip(caps_not_checked(missing))
    # The notes of /build's and /tmp's sizes need the folders the grader mounts.
    if "spazio di /build" in missing:
        want, got = dict(want, nota=_without_disks(want["nota"])), dict(got, nota=_without_disks(got["nota"]))
    # The first column's header names the run's rules and box: the name is checked above.
    columns = list(want)[1:]
    if EMULATED and want["nota"]:
        # The hog's own work outlasts a check's seconds there: the note, which the
        # kernel's counters of the box's cgroup give, shows that the cap held.
        columns = ["nota"]
    changes = [f"{column}: {want.get(column)!r} expected, got {got.get(column)!r}"
               for column in columns if want.get(column) != got.get(column)]
    held = f"the first line says the box had '{cap}'" if cap else "bubblewrap's /tmp has its size"
    assert not changes, (f"{name}: {held}, and the submission did not get the row the cap "
                         f"gives it: " + "; ".join(changes))


def test_a_right_car_beside_the_cpu_hog_passes_every_rule(graded):
    want, got = _row(graded, BESIDE)
    assert (got["stato"], got["superate"]) == (want["stato"], want["superate"]), (
        f"{BESIDE}, graded beside a box that spins 64 threads: {got}")
