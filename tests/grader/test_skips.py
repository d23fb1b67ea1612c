"""What a skip of the grader's tests says, and when there is one: the probe of the box,
a test whose dependency skipped, and the session's exit for ctest."""
import json
import os
import shutil
import subprocess
import sys

import pytest

import conftest
from conftest import HERE, SKIPPED_STATUS, needs_run, probe_box


def fake_bwrap(tmp_path, *answers):
    """A bwrap that gives ANSWERS in turn, each None (it works) or what it says as it
    fails; the last again once they are used up."""
    (tmp_path / "answers.json").write_text(json.dumps(list(answers)))
    script = tmp_path / "bwrap"
    script.write_text(f"""#!{sys.executable}
import json, sys
path = {str(tmp_path / "answers.json")!r}
answers = json.load(open(path))
answer = answers.pop(0) if len(answers) > 1 else answers[0]
json.dump(answers, open(path, "w"))
if answer is None:
    sys.exit(0)
print(answer, file=sys.stderr)
sys.exit(1)
""")
    script.chmod(0o755)
    return str(script)


def test_a_box_refused_once_is_tried_again(tmp_path):
    bwrap = fake_bwrap(tmp_path, "bwrap: Creating new namespace failed: No space left on device", None)
    assert probe_box(bwrap, pause=0) == bwrap


def test_a_box_refused_twice_on_a_machine_that_allows_it_fails_with_both_reasons(tmp_path, monkeypatch):
    monkeypatch.setattr(conftest, "machine_without_namespaces", lambda reason: None)
    bwrap = fake_bwrap(tmp_path, "bwrap: Creating new namespace failed: No space left on device",
                       "bwrap: Creating new namespace failed: Resource temporarily unavailable")
    with pytest.raises(pytest.fail.Exception, match="No space left on device.*Resource temporarily unavailable"):
        probe_box(bwrap, pause=0)


def test_transient_refusals_are_not_the_machines():
    for reason in ("bwrap: Creating new namespace failed: No space left on device",
                   "bwrap did not end within 60 s"):
        # Only the machine's own settings could excuse them: none of those hold here.
        why = conftest.machine_without_namespaces(reason)
        assert why is None or "refuses" not in why, why


def test_a_machine_that_refuses_namespaces_skips_with_bwraps_words(tmp_path):
    bwrap = fake_bwrap(tmp_path, "bwrap: No permissions to create new namespace")
    with pytest.raises(pytest.skip.Exception,
                       match="cannot make its namespaces on this machine .*No permissions to create new namespace"):
        probe_box(bwrap, pause=0)


def test_a_test_whose_dependency_skipped_names_it_and_its_reason(tmp_path, monkeypatch):
    monkeypatch.setattr(conftest, "RUNS", tmp_path)
    (tmp_path / "grader.fixtures.outcome.json").write_text(
        json.dumps({"outcome": "skipped", "reasons": ["bubblewrap cannot make its namespaces"]}))
    with pytest.raises(pytest.skip.Exception, match="grader.fixtures skipped.*bubblewrap cannot make its namespaces"):
        needs_run("grader.fixtures", tmp_path / "report" / "results.csv")


@pytest.mark.parametrize("outcome", [None, "failed"])
def test_a_test_whose_dependency_wrote_nothing_fails_naming_it(tmp_path, monkeypatch, outcome):
    monkeypatch.setattr(conftest, "RUNS", tmp_path)
    if outcome:
        (tmp_path / "grader.fixtures.outcome.json").write_text(json.dumps({"outcome": outcome, "reasons": []}))
    with pytest.raises(pytest.fail.Exception, match=r"grader\.fixtures wrote no .*results\.csv"):
        needs_run("grader.fixtures", tmp_path / "report" / "results.csv")


@pytest.mark.parametrize("body, status, says", [
    ("import pytest\ndef test_it():\n    pytest.skip('no such tool here')\n", SKIPPED_STATUS, "skipped: no such tool here"),
    ("import pytest\ndef test_it():\n    pytest.skip('no such tool here')\ndef test_other():\n    assert False\n", 1, None),
    ("def test_it():\n    pass\n", 0, None),
])
def test_a_session_that_skipped_and_failed_nothing_exits_as_a_skip(tmp_path, body, status, says):
    # A failure is never shown as a skip: the skip's status and line come only without one.
    shutil.copy(HERE / "conftest.py", tmp_path)
    (tmp_path / "test_it.py").write_text(body)
    env = {k: v for k, v in os.environ.items() if not k.startswith("GRADER_")}
    env["GRADER_RUNS"] = str(tmp_path / "runs")
    env["GRADER_TEST"] = "grader.it"
    done = subprocess.run([sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", str(tmp_path)],
                          capture_output=True, text=True, env=env, cwd=tmp_path)
    assert done.returncode == status, done.stdout + done.stderr
    if says:
        assert says in done.stdout.splitlines(), done.stdout
    else:
        assert "skipped: " not in done.stdout, done.stdout
    outcome = json.loads((tmp_path / "runs" / "grader.it.outcome.json").read_text())["outcome"]
    assert outcome == {SKIPPED_STATUS: "skipped", 1: "failed", 0: "passed"}[status]
