#!/usr/bin/env python3
"""A class of forty, made from the hand-made records beside this file: the kit's own
rules (exercise/regole.tsv), forty names, and for each student a record shaped after one
of the fixtures (all passed, some rules failed, not building, timed out, empty), the
rules each fails drawn with a fixed seed, the transcript and R07 most often, as a real
class fails them. The same every time.

    classe.py REPORT_DIR     writes the forty result folders and their reports

tests/grader/test_page.py opens its page in Chromium.
"""

import copy
import json
import pathlib
import random
import sys

HERE = pathlib.Path(__file__).resolve().parent
REPO = HERE.parents[2]
sys.path.insert(0, str(REPO / "exercise"))

from grader import record, reports  # noqa: E402

NAMES = """Giulia Bianchi, Marco Rossi, Sofia Esposito, Luca Romano, Aurora Colombo,
Francesco Ricci, Ginevra Marino, Alessandro Greco, Beatrice Bruno, Lorenzo Gallo,
Alice Conti, Mattia De Luca, Emma Mancini, Leonardo Costa, Giorgia Giordano,
Andrea Rizzo, Martina Lombardi, Gabriele Moretti, Chiara Barbieri, Riccardo Fontana,
Anna Maria Santoro, Tommaso Mariani, Vittoria Rinaldi, Edoardo Caruso, Noemi Ferrara,
Davide Galli, Ludovica Martini, Niccolò Leone, Élodie Bernard, Çelik Ünal,
Federico D'Angelo, Camilla Longo, Pietro Gentile, Greta Martinelli, Samuele Vitale,
Elisa Lombardo, Christian Serra, Rebecca Coppola, Michele De Santis, Arianna D'Amico"""

# How often each rule fails, out of a hundred students; the others rarely.
WEIGHTS = {"R14": 35, "R07": 24, "R06": 19, "R01": 16, "R04": 9, "R10": 7, "R12": 6}


def names():
    return [n.strip() for n in NAMES.replace("\n", " ").split(",")]


def fixture(case):
    with open(HERE / (case + ".json"), encoding="utf-8") as f:
        return json.load(f)


def failed_message(rule, rules_set):
    """A failure's message as the kit writes one: its rule, the calls, expected and got."""
    return ("Regole: %s\n%s %s: %s\n\nChiamate:\n    Automobile a(\"Fiat\", \"AB123CD\", 1);\n"
            "    a.MostraStato();\n  atteso:\n    Fiat AB123CD 1⏎\n  ottenuto:\n"
            "    Fiat·AB123CD⏎\nSuggerimento: controlla %s." % (
                rules_set, rule.number, rule.name, rule.it, rule.name.split(".")[0]))


def records():
    """The forty records, in the names' order."""
    rules = reports.read_rules(str(REPO / "exercise"))
    draw = random.Random(40)
    made = []
    for n, name in enumerate(names()):
        kind = ("non-compila" if n % 13 == 5 else "vuota" if n == 22 else
                "senza-box" if n % 17 == 9 else "tutte-superate")
        base = fixture(kind)
        rec = copy.deepcopy(base)
        rec.update(name=name, entry=name + ".zip", box=True, without=[])
        checks = []
        for rule in rules:
            test = "%s.%s" % (rule.number, rule.name)
            if kind in ("non-compila", "vuota"):
                status = "fail" if rule.number == "R00" and kind == "non-compila" else "notrun"
            elif rule.number == "R00":
                status = "run"
            else:
                status = "fail" if draw.randrange(100) < WEIGHTS.get(rule.number, 2) else "run"
            message = ""
            if status == "fail":
                message = (base["checks"][0]["message"] if rule.number == "R00"
                           else failed_message(rule, rec["rules"]))
            checks.append(record.check(test, status, message))
        if kind == "vuota":
            checks = []
        rec["checks"] = checks
        failed = sum(1 for c in checks if c["status"] == "fail" and c["rule"] != "R00")
        if kind == "tutte-superate" and failed:
            rec["status"] = "%d regol%s non superat%s" % (
                failed, "a" if failed == 1 else "e", "a" if failed == 1 else "e")
        record.validate(rec)
        made.append(rec)
    return rules, made


def write(report_dir):
    """Writes the class's result folders under REPORT_DIR/risultati and merges them into
    REPORT_DIR/report; returns the report's folder."""
    report_dir = pathlib.Path(report_dir)
    rules, made = records()
    folders = []
    for rec in made:
        folder = report_dir / "risultati" / rec["name"]
        reports.write_result(str(folder), rec)
        folders.append(str(folder))
    (report_dir / "report").mkdir(parents=True, exist_ok=True)
    reports.merge(folders, str(report_dir / "report"), rules)
    return report_dir / "report"


if __name__ == "__main__":
    print(write(sys.argv[1]) / "results.html")
