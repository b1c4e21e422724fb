#!/usr/bin/python3
"""The baseline of bench/cli_bench.sh: reads the same file with pandas and computes only the
Nash-Sutcliffe efficiency of every simulated column with numpy."""
import sys

import numpy
import pandas

table = pandas.read_csv(sys.argv[1], index_col=0)
observed = table["observed"].to_numpy()
simulated = table.drop(columns="observed").to_numpy()
residual = ((simulated - observed[:, None]) ** 2).sum(axis=0)
spread = ((observed - observed.mean()) ** 2).sum()
efficiency = 1 - residual / spread
sys.stdout.write("".join("%s,%.17g\n" % pair for pair in zip(table.columns[1:], efficiency)))
