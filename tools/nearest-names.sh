# Sourced by the scripts that tell a mistyped name the names it may have
# meant (a case of the driver's, a planted fault).

# The three names of stdin nearest to NAME, by edit distance, closest first.
nearest_names() {   # nearest_names NAME
    awk -v want="$1" '
        function distance(a, b,    i, j, la, lb, d, cost) {
            la = length(a); lb = length(b)
            for (i = 0; i <= la; i++) d[i, 0] = i
            for (j = 0; j <= lb; j++) d[0, j] = j
            for (i = 1; i <= la; i++)
                for (j = 1; j <= lb; j++) {
                    cost = substr(a, i, 1) != substr(b, j, 1)
                    d[i, j] = d[i - 1, j] + 1
                    if (d[i, j - 1] + 1 < d[i, j]) d[i, j] = d[i, j - 1] + 1
                    if (d[i - 1, j - 1] + cost < d[i, j]) d[i, j] = d[i - 1, j - 1] + cost
                }
            return d[la, lb]
        }
        NF { print distance(want, $1), NR, $1 }' | sort -n -k1,1 -k2,2 |
        awk 'NR <= 3 { printf "%s%s", (NR > 1 ? ", " : ""), $3 } END { print "" }'
}
