"""The reference host as a local web application: the host page, the JSON API it uses, and the
live session behind it.

    python -m refhost serve [--port N] [--pace S] [--real-time] [--runtime DIR] [--smtp HOST:PORT]
"""
