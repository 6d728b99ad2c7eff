#!/usr/bin/env bash
# Runs every benchmark (bench/*/run.sh, and the drug search beside the services' run) and prints
# its figures. BUILD_DIR selects the build.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
export BUILD_DIR=${BUILD_DIR:-build}
rc=0
# One script a line, so that a new benchmark is one added line.
scripts=(
  bench/*/run.sh
  bench/services/drug-search.sh
  bench/services/patient-search.sh
  bench/services/current-stock.sh
  bench/services/admissions.sh
  bench/services/stations.sh
  bench/services/order-life.sh
  bench/services/batch-execution.sh
  bench/services/pharmacy-station.sh
  bench/services/dispense-details.sh
  bench/services/service-catalogue.sh
  bench/services/temperature.sh
  bench/web/temperature.sh
  bench/services/fees.sh
  bench/services/emr.sh
  bench/services/drg.sh
)
for script in "${scripts[@]}"; do
  [ -f "$script" ] || continue
  bash "$script" || { echo "($script failed)"; rc=1; }
  echo
done
exit $rc
