"""What the host keeps: the session records, the report e-mails, the charts, numbered files in the
data folder, and the engine's settings file."""
