#!/usr/bin/env bash
# Gradescope's setup.sh: run once, as root, when Gradescope builds the autograder's image
# (an Ubuntu one). It installs what the kit and its grader need: CMake and a C++ compiler
# for the kit, Debian's Python with Jinja2 for the grader, bubblewrap for its box and
# unzip for a submission uploaded as a .zip. Nothing else is fetched at grading time.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends \
  cmake make g++ python3 python3-jinja2 bubblewrap unzip ca-certificates
chmod +x /autograder/source/run_autograder /autograder/source/exercise/grade
