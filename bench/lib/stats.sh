# Sourced by the benchmarks: the median, least and greatest of numbers read
# one per line, printed as "median min max" ("- - -" for none).
stats() { # numbers, one per line -> "median min max"
  sort -n | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "- - -"; exit }
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.1f %.1f %.1f\n", m, v[1], v[NR] }'
}
