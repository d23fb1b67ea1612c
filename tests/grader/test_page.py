"""The teacher's page, results.html, and each student's page, opened in headless Chromium
on the class of forty that records/classe.py makes from the hand-made records: what a
teacher sees at 1366 by 900, the sorting and the filter its script adds, and a student's
page reached from the name.

The screenshot of the page is left in the test's folder, pagina.png, for a person to
look at."""

import json
import os
import pathlib
import re
import shutil
import subprocess
import sys

import pytest

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE / "records"))

import classe  # noqa: E402

# Measures the page as a teacher sees it and works its controls, then writes what it
# found into the title, which --dump-dom shows.
PROBE = """<script>
window.addEventListener('load', () => {
  const found = {};
  const table = document.querySelector('#risultati');
  const rows = () => [...table.tBodies[0].rows];
  const visible = () => rows().filter(r => !r.hidden);
  const name = r => r.cells[0].textContent;
  // The cells are what stays in view (sticky), not their row.
  const foot = table.querySelector('tfoot th').getBoundingClientRect();
  found.footInView = foot.bottom <= window.innerHeight && foot.top >= 0;
  found.foot = [foot.top, foot.bottom, window.innerHeight, window.innerWidth];
  found.controls = !document.getElementById('comandi').hidden;
  found.names = rows().map(name);
  document.querySelector('button[data-ordina="superate"]').click();
  found.byScore = rows().map(r => Number(r.querySelector('td.total').getAttribute('data-superate')));
  found.byScoreNames = rows().map(name);
  document.querySelector('button[data-ordina="nome"]').click();
  found.byNameAgain = rows().map(name);
  const filter = document.getElementById('filtro');
  found.filters = {};
  for (const option of filter.options) {
    filter.value = option.value;
    filter.dispatchEvent(new Event('change'));
    found.filters[option.textContent] = visible().map(name);
  }
  filter.value = '';
  filter.dispatchEvent(new Event('change'));
  const details = table.querySelector('td.fail details');
  details.open = true;
  found.panel = details.querySelector('.chi').textContent;
  const panel = details.querySelector('.pannello').getBoundingClientRect();
  found.panelInView = panel.top >= 0 && panel.bottom <= window.innerHeight;
  document.title = JSON.stringify(found);
});
</script>
"""


@pytest.fixture(scope="module")
def chromium(tmp_path_factory):
    program = next((shutil.which(p) for p in ("chromium", "chromium-browser")
                    if shutil.which(p)), None)
    if program is None:
        pytest.skip("chromium is missing (the Debian package chromium)")
    flags = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--window-size=1366,900",
             "--user-data-dir=%s" % tmp_path_factory.mktemp("profilo"),
             "--enable-logging=stderr", "--v=0"]
    if os.geteuid() == 0:
        flags.append("--no-sandbox")  # Chromium's own sandbox cannot run as root

    def run(*args):
        return subprocess.run([program, *flags, *args], capture_output=True, text=True,
                              errors="replace", timeout=120)
    return run


@pytest.fixture(scope="module")
def class_of_forty(tmp_path_factory):
    return classe.write(tmp_path_factory.mktemp("classe"))


@pytest.fixture(scope="module")
def probed(chromium, class_of_forty):
    html = (class_of_forty / "results.html").read_text(encoding="utf-8")
    page = class_of_forty / "misurata.html"
    page.write_text(html.replace("</body>", PROBE + "</body>"), encoding="utf-8")
    loaded = chromium("--dump-dom", page.as_uri())
    errors = re.findall(r".*(?:Uncaught|SyntaxError|TypeError|ReferenceError).*", loaded.stderr)
    assert not errors, "the page has a script error:\n" + "\n".join(errors)
    found = re.search(r"<title>({.*?})</title>", loaded.stdout, re.S)
    assert found, "the page was not measured (%s):\n%s" % (page, loaded.stderr)
    return json.loads(found.group(1).replace("&quot;", '"').replace("&amp;", "&")
                      .replace("&lt;", "<").replace("&gt;", ">"))


def test_the_totals_row_is_in_view_with_forty_students(probed, chromium, class_of_forty):
    assert len(probed["names"]) == 40
    assert probed["footInView"], "the row of totals is below the screen's edge at 1366x900: %s" % probed["foot"]
    shot = chromium("--screenshot=%s" % (class_of_forty / "pagina.png"),
                    (class_of_forty / "results.html").as_uri())
    assert shot.returncode == 0 and (class_of_forty / "pagina.png").stat().st_size > 0


def test_sorting_by_score_and_back_by_name(probed):
    assert probed["controls"], "the script did not show the sorting and the filter"
    assert probed["byScore"] == sorted(probed["byScore"], reverse=True)
    assert probed["byScore"][0] > probed["byScore"][-1]
    assert probed["byScoreNames"] != probed["names"]
    assert probed["byNameAgain"] == probed["names"]


def test_the_filter_shows_who_failed(probed, class_of_forty):
    """Each filter shows the students the reports say: every one, those who did not
    pass everything, and those who failed one rule, as many as its total says."""
    _, made = classe.records()
    filters = probed["filters"]
    assert filters["tutte le consegne"] == probed["names"]
    assert sorted(filters["chi non ha superato tutto"]) == sorted(
        r["name"] for r in made if r["status"] != "tutte superate")
    failed_r07 = [r["name"] for r in made if any(
        c["rule"] == "R07" and c["status"] == "fail" for c in r["checks"])]
    shown = [v for k, v in filters.items() if k.startswith("chi non supera R07 ")]
    assert shown and sorted(shown[0]) == sorted(failed_r07)
    assert shown[0] and len(shown[0]) < 40


def test_the_panel_names_the_student_and_the_rule(probed):
    assert re.fullmatch(r".+: R[0-9]{2}\.[A-Za-z.-]+", probed["panel"]), probed["panel"]
    assert probed["panel"].split(": ")[0] in probed["names"]
    assert probed["panelInView"]


def test_a_name_opens_the_students_own_page(chromium, class_of_forty):
    html = (class_of_forty / "results.html").read_text(encoding="utf-8")
    link = re.search(r'<a href="([^"]+)">Çelik Ünal</a>', html)
    assert link, "Çelik Ünal's name links to no page"
    page = class_of_forty / link.group(1).replace("%C3%87", "Ç").replace("%C3%9C", "Ü") \
        .replace("%20", " ")
    loaded = chromium("--dump-dom", page.as_uri())
    assert loaded.returncode == 0, loaded.stderr
    assert "<h1>Çelik Ünal</h1>" in loaded.stdout
    assert "R00.compila" in loaded.stdout and "R14.main.trascrizione" in loaded.stdout
    assert '<a href="../results.html">' in loaded.stdout
