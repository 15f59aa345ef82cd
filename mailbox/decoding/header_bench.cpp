// The cost of decoding one message's header as a POP3 server returns it from TOP: the
// fields we do not want, a folded ISO-8859-1 and UTF-8 Subject, a quoted sender with an
// encoded word and a Date with a zone comment.
#include "mailbox/decoding/header.h"

#include <benchmark/benchmark.h>

namespace {

constexpr std::string_view block =
    "Return-Path: <ann@example.com>\r\n"
    "Received: from mail.example.com (mail.example.com [192.0.2.1])\r\n"
    "\tby mx.example.org with ESMTPS id 4Z1x2y3z4\r\n"
    "\tfor <bob@example.org>; Sat, 01 Jan 2000 09:00:01 +0900 (JST)\r\n"
    "DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed; d=example.com; s=mail;\r\n"
    "\th=from:to:subject:date; bh=47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=;\r\n"
    "\tb=dGhpcyBpcyBub3QgYSByZWFsIHNpZ25hdHVyZSwganVzdCBzb21lIGJ5dGVzIHRvIHNraXA=\r\n"
    "Message-ID: <20000101090000.12345@mail.example.com>\r\n"
    "From: \"=?ISO-8859-1?Q?Andr=E9_Pirard?=\" <andre@example.com>\r\n"
    "To: Bob <bob@example.org>\r\n"
    "Subject: =?ISO-8859-1?Q?R=E9union_de_l'=E9quipe?=\r\n"
    " =?UTF-8?B?4oCUIGNvbXB0ZS1yZW5kdQ==?=\r\n"
    "Date: Sat, 01 Jan 2000 09:00:00 +0900 (JST)\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: text/plain; charset=UTF-8\r\n"
    "Content-Transfer-Encoding: 8bit\r\n"
    "Status: O\r\n";

void parse(benchmark::State& state)
{
    mail message;
    for (auto _ : state) {
        benchmark::DoNotOptimize(header::parse(message, block));
        benchmark::DoNotOptimize(message.subject.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block.size()));
}
BENCHMARK(parse);

} // namespace

BENCHMARK_MAIN();
