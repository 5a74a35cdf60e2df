module Orvik
  # The developer web API router: the runtime calls it once per step with the inbound
  # requests of that step. It has no routes and answers no request.
  class Api
    def tick(args)
      nil
    end
  end
end
