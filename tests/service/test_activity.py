"""The activity log: actions land there with the request's address and trace id, filtered by domain,
sorted, limited, and only ever the caller's own."""
from .svc_client import assert_error, prove_address, sign_up, with_password


def actions(account, query=""):
    status, env = account.call("GET", "/activity" + query)
    assert status == 200, env
    return [row["action"] for row in env["data"]]


def test_actions_are_recorded_newest_first_with_detail(service, account):
    status, env = account.call("POST", "/albums", {"name": "Beach"}, headers={"X-Request-Id": "trace-0001"})
    assert status == 201
    album = env["data"]["id"]
    assert account.call("PATCH", f"/albums/{album}", {"name": "Beach 2"})[0] == 200
    assert account.call("DELETE", f"/albums/{album}")[0] == 200

    assert actions(account) == ["album.delete", "album.update", "album.create", "auth.register"]
    rows = account.call("GET", "/activity?sort=oldest")[1]["data"]
    assert [r["action"] for r in rows][:2] == ["auth.register", "album.create"]
    created = rows[1]
    assert created["entityType"] == "album" and created["ipAddress"] == "127.0.0.1"
    assert created["traceId"] == "trace-0001" and created["createdAt"].endswith("Z")


def test_filter_by_domain_and_limit(service, account):
    # The mailed verification link signs in too.
    prove_address(account)
    password = with_password(account)
    assert service.call("POST", "/auth/login", {"identifier": account.phone, "password": password,
                                                 "turnstileToken": ""})[0] == 200
    for name in ("a", "b", "c"):
        account.call("POST", "/albums", {"name": name})
    assert actions(account, "?type=auth") == ["auth.login", "auth.login", "auth.register"]
    assert actions(account, "?type=album&limit=2") == ["album.create", "album.create"]
    # Like every list, limit 0 is an empty page whose cursor leads to the first one (test_paging.py).
    assert actions(account, "?type=all&limit=0") == []
    assert actions(account, "?type=au") == []  # a domain, not a prefix of one
    assert_error(account.call("GET", "/activity?limit=ten"), 400, "VALIDATION_ERROR")


def test_only_the_callers_own_activity(service, account):
    other = sign_up(service)
    account.call("POST", "/albums", {"name": "Mine"})
    assert "album.create" not in actions(other)
    assert_error(service.call("GET", "/activity"), 401, "UNAUTHORIZED")


def test_the_sort_keys_the_screens_send(service, account):
    account.call("POST", "/albums", {"name": "Zoo"})
    newest = actions(account)
    assert actions(account, "?sort=createdAt:desc") == newest == actions(account, "?sort=newest")
    assert actions(account, "?sort=createdAt:asc") == list(reversed(newest)) == actions(account, "?sort=oldest")
    # The search screen shows the action as the entry's name and sends its name sorts here too.
    assert actions(account, "?sort=action:asc") == sorted(newest) == actions(account, "?sort=name:asc")
    assert actions(account, "?sort=name:desc") == sorted(newest, reverse=True)
    assert_error(account.call("GET", "/activity?sort=size:asc"), 400, "VALIDATION_ERROR")
