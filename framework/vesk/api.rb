module Orvik
  # The developer web API router.
  #
  # This is the interface the runtime calls once per step with the inbound requests of
  # that step. Routing and answers complete it later; until then no request reaches it,
  # because the embedded server is not started in this build.
  class Api
    def tick(args)
      nil
    end
  end
end
