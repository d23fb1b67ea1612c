"""The run's cache of the kit's template build (GRADE_TEMPLATE_CACHE): emptied, so that a
template of an earlier run, made by an earlier grader, is not reused, and filled once,
before the tests that grade in boxes, which then start from it."""
import shutil
from pathlib import Path

from conftest import probe_namespaces, case, run_grade


def test_the_cache_is_emptied_and_filled_by_one_grading(source_dir, template_cache, tmp_path):
    cache = Path(template_cache["GRADE_TEMPLATE_CACHE"])
    shutil.rmtree(cache, ignore_errors=True)
    bwrap = shutil.which("bwrap")
    if bwrap is None or probe_namespaces(bwrap) is not None:
        # No box here: nothing fills the cache, and the tests that grade in boxes skip or
        # fail, each saying why.
        return
    entry = case("fixtures", "non-compila").place(tmp_path)
    run_grade("--one", entry, tmp_path / "risultato", env=template_cache)
    assert cache.is_dir() and any(cache.iterdir()), f"a submission graded in its box left no template in {cache}"
