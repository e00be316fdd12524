"""The web host's application: the installed host page and the JSON API it uses.

    GET  /                              the page (index.html, scripts.js, session.js, styles.css)
    GET  /api/tables                    the tables a session can play on
    GET  /api/settings                  the document the next session will read (null: none)
    POST /api/settings                  save the settings document (the form's named fields)
    GET  /api/sessions                  every session, from the records and this server, newest
                                        first, a page at a time (?page=N&per_page=M)
    POST /api/sessions                  start a session: 202 {"id": ...}; 409 while one runs
    GET  /api/sessions/{id}             its state, rounds so far, balance and result
    GET  /api/sessions/{id}/events      its events as a server-sent-events stream
    POST /api/sessions/{id}/stop        stop it (the engine then saves nothing)
    GET  /api/sessions/{id}/record      its saved record and balance series
    GET  /api/sessions/{id}/mail        its report e-mail, as the host kept it
    GET  /api/sessions/{id}/chart.png   its balance chart
    GET  /api/records/{id}              a saved record (of any job on this runtime folder) and
                                        its balance series; /mail and /chart.png its files
    GET  /api/odds?table=...&...        the exact odds of the form's plan, in money, and its ceiling
    POST /api/advice                    the advisor's best plan for the form's settings

Files are only ever the page's own, named here, and the ones a session's host wrote; nothing in
a request is used as a path.
"""
import asyncio
import json
import sqlite3
from contextlib import asynccontextmanager

from starlette.applications import Starlette
from starlette.concurrency import run_in_threadpool
from starlette.exceptions import HTTPException
from starlette.middleware import Middleware
from starlette.responses import FileResponse, Response, StreamingResponse
from starlette.routing import Route

from ..storage.io_faults import describe
from ..table import catalog as tables
from . import events, history
from ..plan_rule import PROGRESSION_FIELD, PlanError
from .guard import ApiError, LocalOnly, read_json_body
from .plan_advice import TooMuch, advice_document, odds_document
from .session_args import parse_start
from .session_ids import SessionIdError
from .session_runner import Busy, NotRunning
from .settings_document import parse_document, saved_plan

PAGE_FILES = {
    "index.html": "text/html; charset=utf-8",
    "scripts.js": "text/javascript; charset=utf-8",
    "session.js": "text/javascript; charset=utf-8",
    "styles.css": "text/css; charset=utf-8",
}
SETTINGS_LIMIT = 16 * 1024
START_LIMIT = 4 * 1024
HANDOFF_WAIT = 5.0      # how long a start waits for the engine to reach the hand-off
MAX_STREAMS = 16        # event streams open at once per session
MAX_ID_DIGITS = 18      # a session or record number; a longer one is none of ours
NOT_SAVED = ("the progression in the form is not the one saved; save the settings, then start "
             "the session")
_PLAN_NONE = {"progression": None, "base_unit": None}    # no document, or one the rule refuses


def number_of(text):
    """The number in a path's id, or None: its length is looked at before it is read."""
    if len(text) > MAX_ID_DIGITS or not (text.isascii() and text.isdigit()):
        return None
    return int(text)


class EventStream(StreamingResponse):
    """An event stream that holds its place under the cap from the moment it is answered until
    it ends, whether or not its body ever starts."""

    def __init__(self, content, release, **kwargs):
        super().__init__(content, **kwargs)
        self._release = release

    async def __call__(self, scope, receive, send):
        try:
            await super().__call__(scope, receive, send)
        finally:
            self._release()


def json_response(data, status=200):
    return Response(json.dumps(data, default=str), status_code=status,
                    media_type="application/json", headers={"cache-control": "no-store"})


def _decode(body):
    try:
        return json.loads(body.decode("utf-8"))
    # ValueError: also an int of too many digits; RecursionError: nesting too deep.
    except (ValueError, RecursionError) as e:
        raise ApiError(400, f"the request is not JSON ({e})") from None


def create_app(*, ui_dir, runner, settings, engine, port):
    open_streams = {}

    def session_of(request):
        number = number_of(request.path_params["id"])
        session = None if number is None else runner.get(number)
        if session is None:
            shown = str(number) if number is not None else "with that id"
            raise ApiError(404, f"no session {shown} on this server")
        return session

    # -- the page ---------------------------------------------------------------------------

    def page_file(name):
        path = ui_dir / name
        media_type = PAGE_FILES[name]

        async def serve(request):
            if not path.is_file():
                raise ApiError(404, f"the host page has no {name}; run the install first")
            return FileResponse(path, media_type=media_type, headers={"cache-control": "no-cache"})
        return serve

    # -- tables and settings ----------------------------------------------------------------

    async def get_tables(request):
        return json_response([
            {"casino": spec.casino, "table": spec.name, "currency": spec.currency,
             "chips": list(spec.chips), "street_limit": spec.street_limit,
             "base_units": list(spec.base_units)}
            for spec in (tables.spec_for(c, t) for c, t in tables.known_tables())])

    def read_saved():
        """The saved document and its plan as the plan rule reads it; a plan of None when there
        is no document or the rule refuses it (a file written by hand)."""
        document = settings.read()
        try:
            plan = None if document is None else saved_plan(document)
        except (PlanError, KeyError, TypeError, AttributeError):
            plan = None
        return document, plan

    async def get_settings(request):
        document, plan = await run_in_threadpool(read_saved)
        return json_response({"document": document, **_PLAN_NONE, **(plan or {})})

    async def post_settings(request):
        body = await read_json_body(request, SETTINGS_LIMIT)
        try:
            document, plan = parse_document(body)
        except PlanError as e:
            raise ApiError(400, str(e), **e.where()) from None
        # The sessions this document releases: those waiting when it is written.
        waiting = [s.id for s in runner.sessions() if s.state == "waiting_for_settings"]
        try:
            await run_in_threadpool(settings.write, document)
        except OSError as e:
            # The file is replaced whole or not at all: the saved settings stay as they were.
            raise ApiError(507, f"the settings cannot be saved ({describe(e)}); the ones saved "
                                f"before stay") from None
        return json_response({"document": document, **plan, "released": waiting})

    # -- sessions ---------------------------------------------------------------------------

    async def list_sessions(request):
        page, per_page = history.paging(request.query_params)
        listing = await run_in_threadpool(history.listing, runner, page, per_page)
        return json_response(listing)

    async def start_session(request):
        body = await read_json_body(request, START_LIMIT)
        try:
            args = parse_start(_decode(body))
        except PlanError as e:
            raise ApiError(400, str(e), **e.where()) from None
        if args.progression is not None:
            # The form's plan is played only once it is saved: a start never plays another
            # plan than the one the page shows.
            _, plan = await run_in_threadpool(read_saved)
            if plan is None or plan["progression"] != args.progression:
                raise ApiError(409, NOT_SAVED, field=PROGRESSION_FIELD, code="not_saved")
        try:
            session = runner.start(args, asyncio.get_running_loop())
        except Busy as e:
            raise ApiError(409, str(e), id=e.session.id) from None
        except SessionIdError as e:
            raise ApiError(503, str(e)) from None
        # Answer once the engine waits for settings or plays, so that settings saved after
        # this answer are the ones it reads.
        await asyncio.to_thread(session.handoff_passed.wait, HANDOFF_WAIT)
        return json_response({"id": session.id, "state": session.state}, status=202)

    async def get_session(request):
        return json_response(session_of(request).details())

    async def stop_session(request):
        session = session_of(request)
        try:
            runner.stop(session)
        except NotRunning as e:
            raise ApiError(409, str(e), id=session.id, state=session.state) from None
        return json_response({"id": session.id, "state": session.state}, status=202)

    async def session_events(request):
        session = session_of(request)
        try:
            first = session.events.first_after(request.headers.get("last-event-id"))
        except events.ForeignEvents:
            # The page followed a session of an earlier run of this server: this one is not it.
            raise ApiError(409, f"the events asked for are of another run of this server; "
                                f"session {session.id} here is another session",
                           id=session.id, instance=session.instance) from None
        # Counted as it is answered, so streams that have not started yet count too.
        if open_streams.get(session.id, 0) >= MAX_STREAMS:
            raise ApiError(503, f"session {session.id} has {MAX_STREAMS} streams open already")
        open_streams[session.id] = open_streams.get(session.id, 0) + 1

        def release():
            open_streams[session.id] -= 1

        return EventStream(events.stream(session.events, first), release,
                           media_type="text/event-stream", headers={"cache-control": "no-store"})

    async def session_record(request):
        session = session_of(request)
        if session.record is None:
            raise ApiError(404, f"session {session.id} has no saved record")
        records = await run_in_threadpool(_records_of, session)
        return json_response(records)

    def kept_file(path, what, session):
        if path is None or not path.is_file():
            raise ApiError(404, f"session {session.id} has no {what} kept here")
        return path

    async def session_mail(request):
        session = session_of(request)
        if session.mail_path is None and session.mail_sent_to:
            raise ApiError(404, f"the report e-mail of session {session.id} went to the SMTP "
                                f"server {session.mail_sent_to}; none is kept here")
        return FileResponse(kept_file(session.mail_path, "report e-mail", session),
                            media_type="text/plain; charset=utf-8")

    async def session_chart(request):
        session = session_of(request)
        return FileResponse(kept_file(session.png_path, "balance chart", session),
                            media_type="image/png")

    def _records_of(session):
        spins, balances = (session.records.series(session.record["id"]) + [None, None])[:2]
        return {"record": session.record, "spins": spins, "balances": balances}

    # -- the records of every job on this runtime folder ------------------------------------

    def record_of(request):
        number = number_of(request.path_params["id"])
        found = None if number is None else history.record(runner, number)
        if found is None:
            shown = str(number) if number is not None else "with that id"
            raise ApiError(404, f"no record {shown}")
        return found

    async def get_record(request):
        found = await run_in_threadpool(record_of, request)
        spins, balances = (await run_in_threadpool(history.series, runner, found["id"])
                           + [None, None])[:2]
        return json_response({"record": found, "spins": spins, "balances": balances,
                              "links": history.record_links(runner, found)})

    async def record_file(request, kind, media_type):
        found = await run_in_threadpool(record_of, request)
        path = history.kept_file(runner, found, kind)
        if path is None:
            raise ApiError(404, f"record {found['id']} has no {history.FILES[kind]} kept here")
        return FileResponse(path, media_type=media_type)

    async def record_mail(request):
        return await record_file(request, "report", "text/plain; charset=utf-8")

    async def record_chart(request):
        return await record_file(request, "chart", "image/png")

    # -- the plan before a session -----------------------------------------------------------

    async def get_odds(request):
        if len(request.url.query) > START_LIMIT:
            raise ApiError(413, f"the query is longer than {START_LIMIT} bytes")
        try:
            return json_response(await run_in_threadpool(odds_document,
                                                         dict(request.query_params)))
        except PlanError as e:
            raise ApiError(400, str(e), **e.where()) from None

    async def post_advice(request):
        body = await read_json_body(request, START_LIMIT)
        try:
            return json_response(await run_in_threadpool(advice_document, _decode(body)))
        except PlanError as e:
            raise ApiError(400, str(e), **e.where()) from None
        except TooMuch as e:
            raise ApiError(422, str(e)) from None

    # -- errors -----------------------------------------------------------------------------

    async def api_error(request, exc):
        return json_response({"error": exc.message, **exc.extra}, status=exc.status)

    async def http_error(request, exc):
        return json_response({"error": exc.detail}, status=exc.status_code)

    async def records_error(request, exc):
        return json_response({"error": f"the records cannot be read: {exc}"}, status=503)

    @asynccontextmanager
    async def lifespan(app):
        runner.loop = asyncio.get_running_loop()
        yield
        # Before the loop ends: stop the running session and end the event streams.
        await asyncio.to_thread(runner.shutdown)

    routes = [Route("/", page_file("index.html"))]
    routes += [Route(f"/{name}", page_file(name)) for name in PAGE_FILES]
    routes += [
        Route("/api/tables", get_tables),
        Route("/api/settings", get_settings, methods=["GET"]),
        Route("/api/settings", post_settings, methods=["POST"]),
        Route("/api/sessions", list_sessions, methods=["GET"]),
        Route("/api/sessions", start_session, methods=["POST"]),
        # Ids as text, read only once their length is checked: int() of thousands of digits
        # is an error of its own.
        Route("/api/sessions/{id}", get_session),
        Route("/api/sessions/{id}/events", session_events),
        Route("/api/sessions/{id}/stop", stop_session, methods=["POST"]),
        Route("/api/sessions/{id}/record", session_record),
        Route("/api/sessions/{id}/mail", session_mail),
        Route("/api/sessions/{id}/chart.png", session_chart),
        Route("/api/records/{id}", get_record),
        Route("/api/records/{id}/mail", record_mail),
        Route("/api/records/{id}/chart.png", record_chart),
        Route("/api/odds", get_odds, methods=["GET"]),
        Route("/api/advice", post_advice, methods=["POST"]),
    ]
    return Starlette(routes=routes, middleware=[Middleware(LocalOnly, port=port)],
                     exception_handlers={ApiError: api_error, HTTPException: http_error,
                                         sqlite3.Error: records_error},
                     lifespan=lifespan)
