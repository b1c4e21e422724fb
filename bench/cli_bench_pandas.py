#!/usr/bin/python3
"""The baseline of bench/cli_bench.sh: reads the same file with pandas and computes only the
Nash-Sutcliffe efficiency of every simulated column with numpy, as lean as numpy allows: the
values as one array straight from the frame, and one temporary for the squared residuals, so
that the baseline's time is reading and arithmetic rather than copies of the table."""
import sys

import numpy
import pandas

table = pandas.read_csv(sys.argv[1], index_col=0)
assert table.columns[0] == "observed"
values = table.to_numpy()
observed = values[:, 0]
residual = values[:, 1:] - observed[:, None]
numpy.multiply(residual, residual, out=residual)
spread = ((observed - observed.mean()) ** 2).sum()
efficiency = 1 - residual.sum(axis=0) / spread
sys.stdout.write("".join("%s,%.17g\n" % pair for pair in zip(table.columns[1:], efficiency)))
