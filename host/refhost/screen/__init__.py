"""The table on a real screen: a page in Chromium that plays the simulated table's rounds on the
wall clock, and the host side that reads it from screenshots and clicks it with the mouse."""
