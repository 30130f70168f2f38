@0xbd4453023919e640;

# The RPC benchmark's peer: one call carrying a query's bytes and answering with them.
interface Echo {
  echo @0 (query :Data) -> (response :Data);
}
