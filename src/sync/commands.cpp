// Argument decoding and threading of the sync engine's commands. Each handler decodes its
// arguments in table order (the first bad one is the answer), then moves disk, image and network
// work to the runtime's blocking pool and uploads to the upload engine; only the clean-up runs on
// its own task.
//
// Lambdas are named before they are awaited: g++ 12 miscompiles a capturing lambda built inside a
// co_await expression.
#include "sync/commands.hpp"

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "image/format.hpp"
#include "sync/cache_dir.hpp"
#include "sync/cleanup.hpp"
#include "sync/hash.hpp"
#include "sync/picked_files.hpp"
#include "sync/scan.hpp"
#include "sync/transform/transform.hpp"
#include "sync/transform/transform_args.hpp"
#include "sync/upload.hpp"
#include "sync/upload_engine.hpp"

namespace lumeno::sync {
namespace {

using bridge::Args;
using bridge::CommandContext;
using bridge::CommandResult;
using bridge::Json;

std::unexpected<std::string> fail(std::string text) {
  return std::unexpected(std::move(text));
}

asio::awaitable<CommandResult> scan_folder_command(Args args, CommandContext context) {
  auto root = args.get<std::string>("root");
  if (!root) co_return fail(std::move(root.error()));
  auto prefer_raw = args.get_optional<bool>("preferRaw");
  if (!prefer_raw) co_return fail(std::move(prefer_raw.error()));
  auto work = [root = std::move(*root),
               prefer_raw = prefer_raw->value_or(false)]() -> CommandResult {
    auto answer = scan_folder_json(root, prefer_raw);
    if (!answer) return fail(std::move(answer.error()));
    return std::move(*answer);
  };
  co_return co_await bridge::on_blocking_pool(context.runtime, "scan task failed", std::move(work));
}

asio::awaitable<CommandResult> inspect_files_command(Args args, CommandContext context) {
  auto paths = args.get<std::vector<std::string>>("paths");
  if (!paths) co_return fail(std::move(paths.error()));
  auto prefer_raw = args.get_optional<bool>("preferRaw");
  if (!prefer_raw) co_return fail(std::move(prefer_raw.error()));
  auto work = [paths = std::move(*paths),
               prefer_raw = prefer_raw->value_or(false)]() -> CommandResult {
    return to_json(inspect_files(paths, prefer_raw));
  };
  co_return co_await bridge::on_blocking_pool(context.runtime, "inspect task failed",
                                              std::move(work));
}

asio::awaitable<CommandResult> hash_file_command(Args args, CommandContext context) {
  auto path = args.get<std::string>("path");
  if (!path) co_return fail(std::move(path.error()));
  auto work = [path = std::move(*path)]() -> CommandResult {
    auto digest = hash_file(path);
    if (!digest) return fail(std::move(digest.error()));
    return Json(std::move(*digest));
  };
  co_return co_await bridge::on_blocking_pool(context.runtime, "hash task failed", std::move(work));
}

// The transform cache directory, or the reason there is none.
using TransformDir = std::expected<std::filesystem::path, std::string>;

asio::awaitable<CommandResult> transform_file_command(Args args, CommandContext context,
                                                      TransformDir dir) {
  auto request = transform_args_from(args);
  if (!request) co_return fail(std::move(request.error()));
  // Checked on this task, before any work: a missing cache location fails even a pass-through.
  if (!dir) co_return fail("no cache directory: " + dir.error());
  auto work = [request = std::move(*request), dir = std::move(*dir)]() -> CommandResult {
    auto result = transform_file(request, dir);
    if (!result) return fail(std::move(result.error()));
    return to_json(*result);
  };
  co_return co_await bridge::on_blocking_pool(context.runtime, "transform task failed",
                                              std::move(work));
}

// Hands the transfer to the engine and resumes this task on its own executor when the engine is
// done: resuming on the engine's thread would run the rest of the command there.
asio::awaitable<UploadEngine::Sent> run_on_engine(UploadEngine& engine, PutTransferPtr transfer) {
  using Result = UploadEngine::Sent;
  auto initiate = [&engine, &transfer](auto handler) {
    auto resume = [handler = std::move(handler)](Result result) mutable {
      const auto executor = asio::get_associated_executor(handler);
      asio::post(executor, [handler = std::move(handler), result = std::move(result)]() mutable {
        std::move(handler)(std::move(result));
      });
    };
    engine.start(std::move(transfer), std::move(resume));
  };
  co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(Result)>(
      std::move(initiate), asio::use_awaitable);
}

asio::awaitable<CommandResult> put_file_command(Args args, CommandContext context,
                                                UploadEngine& engine, const ProxyFor& proxy_for) {
  auto key = args.get<std::string>("key");
  if (!key) co_return fail(std::move(key.error()));
  auto url = args.get<std::string>("uploadUrl");
  if (!url) co_return fail(std::move(url.error()));
  auto headers = args.get<bridge::HeaderMap>("headers");
  if (!headers) co_return fail(std::move(headers.error()));
  auto path = args.get<std::string>("path");
  if (!path) co_return fail(std::move(path.error()));

  UploadProgressFn progress = [key = std::move(*key), events = &context.events](
                                  std::uint64_t sent, std::uint64_t total) {
    Json payload = Json::object();
    payload["key"] = key;
    payload["sentBytes"] = sent;
    payload["totalBytes"] = total;
    try {
      events->emit("upload-progress", payload);
    } catch (...) {
      // A lost progress event never fails the transfer.
    }
  };
  // Opening and measuring the file touch the disk: a blocking job. The exchange itself runs on
  // the engine and holds no worker however slow the link.
  PutTransferPtr transfer;
  auto open = [&]() -> CommandResult {
    std::optional<std::string> proxy;
    if (proxy_for) proxy = proxy_for(*url);
    auto prepared = prepare_put(*url, *headers, *path, std::move(progress), {}, proxy);
    if (!prepared) return fail(std::move(prepared.error()));
    transfer = std::move(*prepared);
    return Json(nullptr);
  };
  auto opened =
      co_await bridge::on_blocking_pool(context.runtime, "upload failed", std::move(open));
  if (!opened) co_return opened;
  auto sent = co_await run_on_engine(engine, std::move(transfer));
  if (!sent) co_return fail(std::move(sent.error()));
  // What the service is to find in its storage when the upload is confirmed.
  co_return Json{{"sha256", std::move(*sent)}};
}

asio::awaitable<CommandResult> cleanup_transforms_command(Args args, CommandContext,
                                                          TransformDir dir) {
  auto paths = args.get<std::vector<std::string>>("paths");
  if (!paths) co_return fail(std::move(paths.error()));
  if (!dir) co_return fail("no cache directory: " + dir.error());
  co_return Json(cleanup_transforms(*dir, *paths));
}

// What the upload screen tells the user this build takes.
asio::awaitable<CommandResult> formats_command(Args, CommandContext) {
  co_return Json{{"rawConversion", image::kRawBuild}};
}

}  // namespace

void register_commands(bridge::Dispatcher& dispatcher, UploadEngine& uploads,
                       const UserCacheDir& user_cache, ProxyFor proxy_for) {
  const TransformDir cache_dir = transform_cache_dir(user_cache);
  dispatcher.add_async("upload_scan_folder", scan_folder_command);
  dispatcher.add_async("upload_formats", formats_command);
  dispatcher.add_async("upload_inspect_files", inspect_files_command);
  dispatcher.add_async("upload_hash_file", hash_file_command);
  dispatcher.add_async("upload_transform_file", [cache_dir](Args args, CommandContext context) {
    return transform_file_command(std::move(args), context, cache_dir);
  });
  dispatcher.add_async("upload_put_file", [&uploads, proxy_for = std::move(proxy_for)](
                                              Args args, CommandContext context) {
    return put_file_command(std::move(args), context, uploads, proxy_for);
  });
  dispatcher.add_async("upload_cleanup_transforms", [cache_dir](Args args, CommandContext context) {
    return cleanup_transforms_command(std::move(args), context, cache_dir);
  });
}

}  // namespace lumeno::sync
