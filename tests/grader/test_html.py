"""The class's page, results.html, opened in headless Chromium as a teacher opens it."""
import json
import os
import re
import subprocess
from urllib.parse import unquote

import pytest

from conftest import class_report, need_tool, result_folders, run_grade

# The page's layout on a teacher's screen, measured by a script in a copy of the page:
# the columns hidden past the table's edge, the widest name, the header row in view with
# the table scrolled to its end, and the messages that widen the table when opened.
LAYOUT_PROBE = """<script>
window.addEventListener('load', () => {
  const box = document.querySelector('.tabella');
  const table = document.querySelector('#risultati');
  const heads = [...table.querySelectorAll('thead th')];
  const edge = box.getBoundingClientRect().left + box.clientWidth + 1;
  const hidden = heads.filter(h => h.getBoundingClientRect().right > edge).map(h => h.textContent);
  const names = [...table.querySelectorAll('tbody th')];
  const longest = Math.max(...names.map(n => n.getBoundingClientRect().width));
  box.scrollTop = box.scrollHeight;
  const header = Math.abs(heads[0].getBoundingClientRect().top - box.getBoundingClientRect().top) < 2;
  const width = table.getBoundingClientRect().width;
  const widened = [...table.querySelectorAll('td.fail details')].filter(d => {
    d.open = true;
    const wider = table.getBoundingClientRect().width > width + 0.5;
    d.open = false;
    return wider;
  }).length;
  document.title = JSON.stringify({hidden: hidden.join(' '), longest, header, widened, rows: names.length});
});
</script>
"""


@pytest.fixture(scope="module")
def chromium(tmp_path_factory):
    program = need_tool(("chromium", "chromium-browser", "google-chrome"), "chromium")
    flags = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync",
             f"--user-data-dir={tmp_path_factory.mktemp('profile')}", "--enable-logging=stderr", "--v=0"]
    if os.geteuid() == 0:
        flags.append("--no-sandbox")  # Chromium's own sandbox cannot run as root

    def run(*args):
        return subprocess.run([program, *flags, *args], capture_output=True, text=True, errors="replace",
                              timeout=120)
    return run


@pytest.fixture(scope="module")
def fixtures_page(chromium):
    report = class_report("fixtures")
    loaded = chromium("--dump-dom", f"file://{report / 'results.html'}")
    assert loaded.returncode == 0, f"Chromium did not load the page (exit {loaded.returncode}):\n{loaded.stderr}"
    return report, loaded


def results_table(dom):
    found = re.search(r'<table id="risultati">.*</table>.*<table id="regole">', dom, re.S)
    assert found, "the page has no table of results before its table of rules"
    return found.group(0)


def test_the_page_has_no_script_error(fixtures_page):
    _, loaded = fixtures_page
    errors = re.findall(r".*(?:Uncaught|SyntaxError|TypeError|ReferenceError).*", loaded.stderr)
    assert not errors, "the page has a script error:\n" + "\n".join(errors)


def test_the_table_has_a_row_for_every_submission(fixtures_page):
    report, loaded = fixtures_page
    submissions = [p for p in report.iterdir() if p.is_dir()]
    shown = results_table(loaded.stdout).count('<tr><th scope="row">')
    assert shown == len(submissions) and len(submissions) >= 10, \
        f"the page's table shows {shown} submissions, not the {len(submissions)} graded"


@pytest.mark.parametrize("name", ["Anna Maria Rossi", "Çelik Ünal", "-trattino", "archivio-rotto",
                                  'Lucia "Lulù" &lt;b&gt;Neri'])
def test_the_table_shows_each_name_as_text(fixtures_page, name):
    table = results_table(fixtures_page[1].stdout)
    assert f">{name}</a>" in table, f"the page's table does not show {name}"
    assert "<b>Neri" not in table, "the page reads a submission's name as markup: <b>Neri is an element of its table"


def test_the_kits_messages_reach_the_page_as_text(fixtures_page):
    # "<" and "&" escaped, never read as markup.
    assert "./programma &lt; /dev/null" in results_table(fixtures_page[1].stdout), \
        'the page does not show the kit\'s message "./programma < /dev/null" as text'


def test_a_class_of_forty_fits_a_teachers_screen(chromium, tmp_path):
    # The fixtures and the kit's cars, graded apart, merged into one page, with a name of
    # 200 characters: every column in view, the long name wrapped, the header row in view
    # at the end, and a message opened without widening the table.
    folders = result_folders(class_report("fixtures"), class_report("kit-cars"))
    run_grade("--merge", *folders, tmp_path / "classe")
    html = (tmp_path / "classe" / "results.html").read_text(encoding="utf-8")
    probed = tmp_path / "layout.html"
    probed.write_text(html.replace("</body>", LAYOUT_PROBE.replace("\n", " ") + "</body>"), encoding="utf-8")
    measured = chromium("--window-size=1366,900", "--dump-dom", f"file://{probed}")
    found = re.search(r"<title>({[^<]*})</title>", measured.stdout)
    assert found, f"the page's layout was not measured (the script in {probed}):\n{measured.stderr}"
    layout = json.loads(found.group(1).replace("&quot;", '"'))
    assert layout["rows"] >= 40 and layout["hidden"] == "" and layout["longest"] <= 250 \
        and layout["header"] and layout["widened"] == 0, \
        (f"the page at 1366 by 900, with {layout['rows']} rows, hides the columns \"{layout['hidden']}\", "
         f"has a name {layout['longest']} px wide, the header row in view at the end: {layout['header']}, "
         f"and {layout['widened']} messages that widen the table when opened")
    chromium(f"--screenshot={class_report('fixtures') / 'results.png'}", "--window-size=1366,900",
             f"file://{tmp_path / 'classe' / 'results.html'}")


# On the real class: the row of totals at the table's foot in view, and a name that opens
# the student's own page (test_page.py holds the sorting and the filter, on a class made
# from records).
TOTALS_PROBE = """<script>
window.addEventListener('load', () => {
  const foot = document.querySelector('#risultati tfoot th').getBoundingClientRect();
  const link = document.querySelector('#risultati tbody th a');
  document.title = JSON.stringify({foot: foot.bottom <= window.innerHeight && foot.top >= 0,
                                   link: link.getAttribute('href'), name: link.textContent});
});
</script>
"""


def test_the_totals_are_in_view_and_a_name_opens_its_page(chromium, tmp_path):
    folders = result_folders(class_report("fixtures"), class_report("kit-cars"))
    run_grade("--merge", *folders, tmp_path / "classe")
    html = (tmp_path / "classe" / "results.html").read_text(encoding="utf-8")
    probed = tmp_path / "classe" / "totali.html"
    probed.write_text(html.replace("</body>", TOTALS_PROBE + "</body>"), encoding="utf-8")
    measured = chromium("--window-size=1366,900", "--dump-dom", probed.as_uri())
    found = re.search(r"<title>({[^<]*})</title>", measured.stdout)
    assert found, f"the page was not measured ({probed}):\n{measured.stderr}"
    page = json.loads(found.group(1).replace("&quot;", '"').replace("&amp;", "&"))
    assert page["foot"], "the row of totals is below the screen's edge at 1366x900"
    assert page["link"].endswith("/index.html"), f"{page['name']}'s name links to {page['link']}"
    student = chromium("--dump-dom", (tmp_path / "classe" / unquote(page["link"])).as_uri())
    assert f"<h1>{page['name']}</h1>" in student.stdout, f"{page['link']} is not {page['name']}'s page"
