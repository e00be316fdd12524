"""The simulated live table behind the host modules: the table and its rounds, the tables the host
knows, the chips that lay a stake, the clocks, money in cents, and the configured host itself."""
