"""The wall clock of a box: a car that hangs in every check, with a --run-timeout shorter
than the time each check has, so that the grader's clock, not the checks' own, ends the
box."""
from conftest import case, compare_rows, run_grade


def test_a_car_that_hangs_in_every_check_is_ended_by_the_run_timeout(source_dir, box, template_cache,
                                                                     tmp_path):
    # Its row: "tempo scaduto", with the note that the checks passed the 3 s.
    lenta = case("hanging", "lenta")
    (tmp_path / "consegne").mkdir()
    lenta.place(tmp_path / "consegne")
    run_grade("--run-timeout", "3", tmp_path / "consegne", tmp_path / "report", env=template_cache)
    compare_rows(tmp_path / "report", [lenta])
