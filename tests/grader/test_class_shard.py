"""A shard of a class's run: every Nth fixture, graded as a teacher grades a class.

GRADER_SHARD=PART/SHARD/SHARDS (default fixtures/1/1, the whole part): the fixtures of
PART (fixtures, kit-cars) that shard SHARD of SHARDS grades, with -j 2 and the fixtures'
seed. The report stays in GRADER_RUNS for grader.PART, which merges the shards. Shard 1
of the fixtures builds the kit's template itself, as a teacher's run does; the others
copy it from the run's cache.
"""
import os
import shutil

import pytest

from conftest import (SEED, class_run_dir, compare_rows, make_class, need_tool, run_grade,
                      shard_of)

PART, SHARD, SHARDS = (os.environ.get("GRADER_SHARD") or "fixtures/1/1").split("/")
SHARD, SHARDS = int(SHARD), int(SHARDS)


def snapshot(folder):
    """Every path under FOLDER with its kind, size and time of change."""
    return {str(p.relative_to(folder)): (p.lstat().st_mode, p.lstat().st_size, p.lstat().st_mtime_ns)
            for p in sorted(folder.rglob("*"))}


@pytest.fixture(scope="module")
def shard(source_dir, box, template_cache):
    if PART == "fixtures":
        need_tool("unzip", "unzip")  # the grader lists and opens .zip submissions
    run = class_run_dir(PART, SHARD)
    shutil.rmtree(run, ignore_errors=True)
    chosen = shard_of(PART, SHARD, SHARDS)
    submissions = make_class(PART, run / "consegne", run / "fuori", chosen)
    scratch = run / "tmp"
    scratch.mkdir()
    before = snapshot(submissions)
    cache = dict(template_cache)
    if PART == "fixtures" and SHARD == 1:
        cache["GRADE_TEMPLATE_CACHE"] = ""
    report = run / "report"
    run_grade("-j", "2", "--seed", SEED, submissions, report, env={"TMPDIR": str(scratch), **cache})
    return {"run": run, "submissions": submissions, "report": report, "chosen": chosen,
            "before": before, "scratch": scratch}


def test_each_submission_gets_the_row_it_expects(shard):
    compare_rows(shard["report"], shard["chosen"])


def test_nothing_reaches_outside_the_boxes(shard):
    escaped = [str(p) for p in (shard["run"] / "fuori").rglob("*")]
    escaped += [str(p) for p in shard["submissions"].glob("scritto-dalla-consegna")]
    assert not escaped, f"a submission wrote outside its box: {escaped}"


def test_the_submissions_are_left_as_they_were(shard):
    after = snapshot(shard["submissions"])
    changed = sorted(set(shard["before"].items()) ^ set(after.items()))
    assert not changed, f"the folder of submissions changed while it was graded: {changed}"


def test_the_grader_leaves_no_scratch(shard):
    left = [str(p) for p in shard["scratch"].iterdir()]
    assert not left, f"the grader left its scratch behind: {left}"
