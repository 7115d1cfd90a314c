"""The three AI providers' own wire forms, for provider_standin.py: error bodies as
each provider documents them, generation answers, and the parts of a generation
request (texts and decoded pictures). Python 3 standard library only."""

import base64
import binascii
import time
import uuid
from dataclasses import dataclass, field

PROVIDERS = ("gemini", "openai", "anthropic")


@dataclass
class Reply:
    status: int
    payload: object = None  # JSON, unless raw is given
    raw: bytes = None
    headers: dict = field(default_factory=dict)
    content_type: str = None


def request_id(provider):
    """The id header every answer of the provider carries."""
    if provider == "anthropic":
        return {"request-id": "req_" + uuid.uuid4().hex[:24]}
    if provider == "openai":
        return {"x-request-id": "req_" + uuid.uuid4().hex}
    return {}


# ---- Errors ------------------------------------------------------------------

GEMINI_STATUS = {400: "INVALID_ARGUMENT", 401: "UNAUTHENTICATED", 403: "PERMISSION_DENIED", 404: "NOT_FOUND",
                 409: "ABORTED", 429: "RESOURCE_EXHAUSTED", 499: "CANCELLED", 500: "INTERNAL",
                 501: "UNIMPLEMENTED", 503: "UNAVAILABLE", 504: "DEADLINE_EXCEEDED"}
GEMINI_MESSAGE = {
    429: "You exceeded your current quota, please check your plan and billing details.",
    500: "An internal error has occurred. Please retry or report in "
         "https://developers.generativeai.google/guide/troubleshooting",
    503: "The model is overloaded. Please try again later.",
    504: "Deadline expired before operation could complete.",
}

ANTHROPIC_TYPE = {400: "invalid_request_error", 401: "authentication_error", 402: "billing_error",
                  403: "permission_error", 404: "not_found_error", 413: "request_too_large",
                  429: "rate_limit_error", 500: "api_error", 504: "timeout_error", 529: "overloaded_error"}
ANTHROPIC_MESSAGE = {
    429: "This request would exceed the rate limit for your organization of 50 requests per minute.",
    500: "Internal server error",
    529: "Overloaded",
}

OPENAI_ERROR = {  # status: (type, code, message)
    429: ("requests", "rate_limit_exceeded", "Rate limit reached for requests. Please try again in 1s."),
    500: ("server_error", None, "The server had an error while processing your request. Sorry about that!"),
    503: ("server_error", None, "The engine is currently overloaded, please try again later."),
}


def error(provider, status, detail=True):
    """The provider's documented error answer for a status. detail: the message,
    or an object of fields laid over the provider's error object, or True for the
    provider's usual message."""
    fields = detail if isinstance(detail, dict) else {}
    message = detail if isinstance(detail, str) else fields.get("message")
    headers = request_id(provider)
    if provider == "gemini":
        status_name = GEMINI_STATUS.get(status, "INTERNAL" if status >= 500 else "FAILED_PRECONDITION")
        body = {"code": status, "message": message or GEMINI_MESSAGE.get(status, status_name.replace("_", " ").capitalize()),
                "status": status_name}
        return Reply(status, {"error": {**body, **fields}}, headers=headers)
    if provider == "openai":
        kind, code, usual = OPENAI_ERROR.get(status, ("server_error" if status >= 500 else "invalid_request_error", None,
                                                      "Request failed with status %d" % status))
        body = {"message": message or usual, "type": kind, "param": None, "code": code}
        return Reply(status, {"error": {**body, **fields}}, headers=headers)
    kind = ANTHROPIC_TYPE.get(status, "api_error" if status >= 500 else "invalid_request_error")
    body = {"type": kind, "message": message or ANTHROPIC_MESSAGE.get(status, kind.replace("_", " ").capitalize())}
    return Reply(status, {"type": "error", "error": {**body, **fields}, "request_id": headers["request-id"]},
                 headers=headers)


GOOGLE_NOT_FOUND = """<!DOCTYPE html>
<html lang=en>
  <meta charset=utf-8>
  <meta name=viewport content="initial-scale=1, minimum-scale=1, width=device-width">
  <title>Error 404 (Not Found)!!1</title>
  <a href=//www.google.com/><span id=logo aria-label=Google></span></a>
  <p><b>404.</b> <ins>That’s an error.</ins>
  <p>The requested URL <code>%s</code> was not found on this server.  <ins>That’s all we know.</ins>
"""


def not_found(provider, method, path):
    """What the provider answers for a path it does not serve, such as another provider's."""
    if provider == "gemini":
        # Google's front end answers unknown addresses with its HTML page, not the API's JSON.
        route = path.split("?")[0]
        return Reply(404, raw=(GOOGLE_NOT_FOUND % route).encode(), content_type="text/html; charset=UTF-8")
    if provider == "openai":
        return error("openai", 404, "Invalid URL (%s %s)" % (method, path))
    if provider == "anthropic":
        return error("anthropic", 404, "Not Found")
    return Reply(404, {"error": "not a provider address: %s %s" % (method, path)})


# ---- Generation requests --------------------------------------------------------


class BadImage(Exception):
    pass


def decode_picture(data):
    try:
        return base64.b64decode(data, validate=True)
    except (binascii.Error, ValueError, TypeError):
        raise BadImage()


def request_parts(provider, body):
    """The texts, picture and PDF bytes of a generation request, in order: ("text", str),
    ("image", bytes) or ("pdf", bytes)."""
    parts = []
    if provider == "gemini":
        for content in body.get("contents") or []:
            for part in (content or {}).get("parts") or []:
                inline = part.get("inline_data") or part.get("inlineData")
                if isinstance(part.get("text"), str):
                    parts.append(("text", part["text"]))
                elif isinstance(inline, dict):
                    mime = inline.get("mime_type") or inline.get("mimeType") or ""
                    if mime.startswith("image/"):
                        parts.append(("image", decode_picture(inline.get("data"))))
                    elif mime == "application/pdf":
                        parts.append(("pdf", decode_picture(inline.get("data"))))
        return parts
    for message in body.get("messages") or []:
        content = (message or {}).get("content")
        if isinstance(content, str):
            parts.append(("text", content))
            continue
        for block in content or []:
            kind = (block or {}).get("type")
            if kind == "text":
                parts.append(("text", block.get("text") or ""))
            elif provider == "openai" and kind == "image_url":
                url = (block.get("image_url") or {}).get("url") or ""
                head, _, data = url.partition(",")
                if not (head.startswith("data:image/") and head.endswith(";base64")):
                    raise BadImage()
                parts.append(("image", decode_picture(data)))
            elif provider == "openai" and kind == "file":
                data = (block.get("file") or {}).get("file_data") or ""
                head, _, payload = data.partition(",")
                if head == "data:application/pdf;base64":
                    parts.append(("pdf", decode_picture(payload)))
            elif provider == "anthropic" and kind == "document":
                source = block.get("source") or {}
                if source.get("type") == "base64" and source.get("media_type") == "application/pdf":
                    parts.append(("pdf", decode_picture(source.get("data"))))
            elif provider == "anthropic" and kind == "image":
                source = block.get("source") or {}
                if source.get("type") != "base64":
                    raise BadImage()
                parts.append(("image", decode_picture(source.get("data"))))
    return parts


def bad_image(provider):
    if provider == "gemini":
        return error("gemini", 400, "Unable to process input image. Please retry or report in "
                                    "https://developers.generativeai.google/guide/troubleshooting")
    if provider == "openai":
        return error("openai", 400, {"message": "You uploaded an unsupported image. Please make sure your image "
                                                "is valid.", "code": "invalid_image_format"})
    return error("anthropic", 400, "Could not process image")


# ---- Generation answers ----------------------------------------------------------


def generation(provider, model, text, usage, finish="stop", blocked=None):
    """The provider's answer carrying one text. finish: "stop" or "length" (cut at the
    output limit); blocked: a Gemini block reason, answered without candidates."""
    headers = request_id(provider)
    if provider == "gemini":
        meta = {"promptTokenCount": usage["input"], "candidatesTokenCount": usage["output"],
                "totalTokenCount": usage["input"] + usage["output"] + usage["thoughts"]}
        if usage["thoughts"]:
            meta["thoughtsTokenCount"] = usage["thoughts"]
        answer = {"usageMetadata": meta, "modelVersion": model, "responseId": uuid.uuid4().hex[:22]}
        if blocked:
            answer["promptFeedback"] = {"blockReason": blocked}
        else:
            answer["candidates"] = [{"content": {"parts": [{"text": text}], "role": "model"},
                                     "finishReason": "MAX_TOKENS" if finish == "length" else "STOP", "index": 0}]
        return Reply(200, answer, headers=headers)
    if provider == "openai":
        return Reply(200, {
            "id": "chatcmpl-" + uuid.uuid4().hex[:24],
            "object": "chat.completion",
            "created": int(time.time()),
            "model": model + "-2025-08-07",
            "choices": [{"index": 0,
                         "message": {"role": "assistant", "content": text, "refusal": None, "annotations": []},
                         "logprobs": None,
                         "finish_reason": finish}],
            "usage": {"prompt_tokens": usage["input"], "completion_tokens": usage["output"],
                      "total_tokens": usage["input"] + usage["output"]},
            "service_tier": "default",
            "system_fingerprint": None,
        }, headers=headers)
    return Reply(200, {
        "id": "msg_" + uuid.uuid4().hex[:24],
        "type": "message",
        "role": "assistant",
        "model": model,
        "content": [{"type": "text", "text": text}],
        "stop_reason": "max_tokens" if finish == "length" else "end_turn",
        "stop_sequence": None,
        "usage": {"input_tokens": usage["input"], "output_tokens": usage["output"],
                  "cache_creation_input_tokens": 0, "cache_read_input_tokens": 0},
    }, headers=headers)


def gemini_model(mid, embed_only=("embedding",)):
    methods = ["embedContent"] if any(w in mid for w in embed_only) else ["generateContent", "countTokens"]
    return {
        "name": "models/" + mid,
        "version": "001",
        "displayName": mid.replace("-", " ").title(),
        "description": "Stand-in model " + mid,
        "inputTokenLimit": 1048576,
        "outputTokenLimit": 65536,
        "supportedGenerationMethods": methods,
        "temperature": 1.0,
        "topP": 0.95,
        "topK": 64,
    }
