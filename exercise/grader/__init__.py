"""The teacher's grader, exercise/grade: its command line (cli), the box, one
submission's grading, the kit's template, Slurm, the archives, the record and the reports."""
